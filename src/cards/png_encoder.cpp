/*
 * Encodes an image as a PNG in memory. Rows are reduced to RGB bytes, replaced by their difference
 * from the row above and fed top to bottom into one zlib stream, whose output becomes a single
 * data chunk between header and end chunks. A zlib failure gives an empty array instead of a
 * partial file.
 */
#include "cards/png_encoder.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/png_text_chunk.h"

namespace tallyforge::cards {
namespace {

// Deflate level 3 is within a few per cent of the default's size on card pictures, at a third
// of its time.
constexpr int kDeflateLevel = 3;
constexpr unsigned char kFilterUp = 2;

}  // namespace

QByteArray encodeOpaquePNG(const QImage& source) {
    if (source.isNull()) return {};
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    // Counts pixel bytes only. Scan lines are padded to four bytes: at width 1501 a row has 4503
    // bytes of pixels in a line of 4504.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;

    z_stream stream{};
    if (deflateInit(&stream, kDeflateLevel) != Z_OK) return {};
    std::string compressed;
    // Reserving the worst-case size up front lets one deflate call per row suffice, with no loop
    // to grow the output.
    compressed.resize(
        deflateBound(&stream, static_cast<uLong>((rowBytes + 1) * static_cast<std::size_t>(height))));
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());

    std::vector<unsigned char> filtered(rowBytes + 1);
    // PNG treats the row above the first as zeros.
    std::vector<unsigned char> previous(rowBytes, 0);
    int result = Z_OK;
    for (int y = 0; y < height && result == Z_OK; ++y) {
        const unsigned char* row = image.constScanLine(y);
        filtered[0] = kFilterUp;
        // The difference wraps modulo 256, as the filter requires: 10 after 250 is stored as 16.
        for (std::size_t i = 0; i < rowBytes; ++i)
            filtered[i + 1] = static_cast<unsigned char>(row[i] - previous[i]);
        std::memcpy(previous.data(), row, rowBytes);
        stream.next_in = filtered.data();
        stream.avail_in = static_cast<uInt>(filtered.size());
        // Only the last row finishes the stream; success is then Z_STREAM_END, not Z_OK.
        result = deflate(&stream, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
    }
    const bool finished = result == Z_STREAM_END;
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    if (!finished) return {};

    std::string out(png::signature);
    std::string header;
    png::appendBigEndian(header, static_cast<std::uint32_t>(width));
    png::appendBigEndian(header, static_cast<std::uint32_t>(height));
    header.append(std::string("\x08\x02\x00\x00\x00", 5));  // 8 bits, RGB, deflate, filtered, no interlace
    png::appendChunk(out, "IHDR", header);
    png::appendChunk(out, "IDAT", compressed);
    png::appendChunk(out, "IEND", {});
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace tallyforge::cards
