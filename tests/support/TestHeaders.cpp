// The translation unit that precompiles the headers every test program
// reuses (see vesk_test_headers); the program itself does nothing.
int main() {
    return 0;
}
