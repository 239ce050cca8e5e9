// Preloaded (LD_PRELOAD) into the end-to-end run of the show under AddressSanitizer: every
// library stays mapped until the process ends, so that the leak check at exit can name
// the library that made each allocation and tests/lsan.supp can match it by name. Without
// it, what the GL driver keeps for the life of the process is reported from "<unknown
// module>" once SDL has unloaded the driver.
extern "C" int dlclose(void* handle) {
    static_cast<void>(handle);
    return 0;
}
