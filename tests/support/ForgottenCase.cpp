// Built only by the test build.ForgottenCaseFails (tests/CMakeLists.txt): a
// switch that leaves out a value of its enumeration, which the project's
// flags turn into an error.

namespace forgotten_case {

enum class Band { Low, Middle, High };

int BandWidthMHz(Band band) {
    switch (band) {
    case Band::Low:
        return 10;
    case Band::Middle:
        return 20;
    }
    return 0;
}

} // namespace forgotten_case
