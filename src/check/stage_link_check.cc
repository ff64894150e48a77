// An empty program, linked with every object of one stage of the check and
// the stages below it (src/check/CMakeLists.txt): it links only while no
// stage calls one above it.
int main() { return 0; }
