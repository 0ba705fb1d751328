// The module's entry symbol, looked up by the engine view once the module library is loaded.
// Until the start-up sequence exists it accepts the entry arguments and does nothing else.

extern "C" __attribute__((visibility("default"))) void tavrin_app_main(int argc, const char* const* argv,
                                                                      void* engine) {
  (void)argc;
  (void)argv;
  (void)engine;
}
