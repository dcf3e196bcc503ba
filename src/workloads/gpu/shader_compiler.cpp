/*
 * Turns GLSL text into SPIR-V words and reads back which functions such words define. compileGlsl
 * builds a compiler and an options object for each call, and the deleters release them on every
 * return path, so calls share nothing through this code. spirvFunctionNames needs no shaderc: it
 * walks the instructions once, gathering debug names and function ids separately, and joins them
 * at the end.
 */
#include "workloads/gpu/shader_compiler.h"

#include <shaderc/shaderc.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tallyforge::gpu {
namespace {

struct CompilerDeleter {
    void operator()(shaderc_compiler* compiler) const noexcept { shaderc_compiler_release(compiler); }
};
struct OptionsDeleter {
    void operator()(shaderc_compile_options* options) const noexcept {
        shaderc_compile_options_release(options);
    }
};
struct ResultDeleter {
    void operator()(shaderc_compilation_result* result) const noexcept { shaderc_result_release(result); }
};

shaderc_shader_kind kindOf(ShaderStage stage) {
    switch (stage) {
        case ShaderStage::compute:
            return shaderc_compute_shader;
        case ShaderStage::vertex:
            return shaderc_vertex_shader;
        case ShaderStage::fragment:
            return shaderc_fragment_shader;
    }
    // Reached only when `stage` holds a value outside the enumerators, since each of those returns
    // above.
    return shaderc_compute_shader;
}

constexpr std::uint32_t spirvMagic = 0x07230203;
constexpr std::uint32_t opName = 5;
constexpr std::uint32_t opFunction = 54;

}  // namespace

Expected<std::vector<std::uint32_t>, std::string> compileGlsl(std::string_view source, ShaderStage stage,
                                                              std::string_view sourceName) {
    const std::unique_ptr<shaderc_compiler, CompilerDeleter> compiler(shaderc_compiler_initialize());
    const std::unique_ptr<shaderc_compile_options, OptionsDeleter> options(
        shaderc_compile_options_initialize());
    // unique_ptr skips its deleter for null, so if just one of the two could not be made, the
    // other is still released.
    if (!compiler || !options) return unexpected(std::string("the shader compiler could not start"));
    shaderc_compile_options_set_source_language(options.get(), shaderc_source_language_glsl);
    shaderc_compile_options_set_target_env(options.get(), shaderc_target_env_vulkan,
                                           shaderc_env_version_vulkan_1_1);

    // The C interface reads the label up to a NUL, which a string_view does not promise. The
    // source needs no such copy because its length is passed along.
    const std::string name(sourceName);
    const std::unique_ptr<shaderc_compilation_result, ResultDeleter> result(shaderc_compile_into_spv(
        compiler.get(), source.data(), source.size(), kindOf(stage), name.c_str(), "main", options.get()));
    if (!result) return unexpected(std::string("the shader compiler gave no result"));

    if (shaderc_result_get_compilation_status(result.get()) != shaderc_compilation_status_success) {
        std::string message = shaderc_result_get_error_message(result.get());
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
            message.pop_back();
        }
        // A blank diagnostic would leave the caller nothing to show, so the numeric status takes
        // its place.
        if (message.empty()) {
            message = "shader compilation failed with status " +
                      std::to_string(shaderc_result_get_compilation_status(result.get()));
        }
        return unexpected(std::move(message));
    }

    const auto* bytes = shaderc_result_get_bytes(result.get());
    const std::size_t length = shaderc_result_get_length(result.get());
    // The result object owns `bytes` and frees them on return, so the words must be copied out
    // first.
    std::vector<std::uint32_t> words(length / sizeof(std::uint32_t));
    std::memcpy(words.data(), bytes, words.size() * sizeof(std::uint32_t));
    return words;
}

std::vector<std::string> spirvFunctionNames(std::span<const std::uint32_t> words) {
    constexpr std::size_t headerWords = 5;
    if (words.size() < headerWords || words[0] != spirvMagic) return {};

    std::unordered_map<std::uint32_t, std::string> names;
    std::unordered_set<std::uint32_t> functions;
    std::vector<std::uint32_t> order;  // functions in definition order
    for (std::size_t at = headerWords; at < words.size();) {
        // An instruction's first word holds its length in words in the high half and its opcode in
        // the low half: 0x00050036 is a five-word OpFunction, so the walk moves on by 5.
        const std::uint32_t opcode = words[at] & 0xFFFFu;
        const std::uint32_t count = words[at] >> 16;
        if (count == 0 || at + count > words.size()) break;  // malformed: stop, keep what was read
        if (opcode == opName && count >= 3) {
            // A literal string packed into the remaining words, NUL-terminated within them.
            const auto* text = reinterpret_cast<const char*>(&words[at + 2]);
            // With a count of 4 there are two text words, so at most 8 bytes are scanned even if
            // the NUL is absent.
            const std::size_t capacity = (count - 2) * sizeof(std::uint32_t);
            names[words[at + 1]] = std::string(text, strnlen(text, capacity));
        } else if (opcode == opFunction && count >= 3) {
            // Word 2 is the function's result id (word 1 is its return type); the set keeps a
            // repeated id from being listed twice.
            if (functions.insert(words[at + 2]).second) order.push_back(words[at + 2]);
        }
        at += count;
    }

    std::vector<std::string> result;
    for (const std::uint32_t id : order) {
        const auto found = names.find(id);
        // A function without a debug name is left out of the list.
        if (found == names.end()) continue;
        const std::string& name = found->second;
        // Without a parenthesis find gives npos, and substr then keeps the whole name.
        result.push_back(name.substr(0, name.find('(')));
    }
    return result;
}

}  // namespace tallyforge::gpu
