// The entry point of a declared-dependencies check (cmake/TallyforgeTargets.cmake): the program is
// only linked, never run.
int main() {
    return 0;
}
