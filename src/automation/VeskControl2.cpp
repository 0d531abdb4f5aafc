// The automation library's C interface; its class is filled in as the
// measurement subsystems it drives become available.
extern "C" {

// Version of the library's C interface, so a binding can check what it loaded.
int VeskControl2_InterfaceVersion() { return 1; }

}
