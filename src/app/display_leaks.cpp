// Under LeakSanitizer, the libraries a real desktop session loads (D-Bus, Wayland and its EGL
// driver) keep some allocations until the process ends; freeing them is theirs to do, not ours.
// The window's own code is leak-checked offscreen, where none of them is loaded.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libwayland-client.so\n"
         "leak:libEGL_mesa.so\n";
}
#endif
