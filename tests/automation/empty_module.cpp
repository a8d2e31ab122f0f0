// A loadable module without any server entry point, to see the client refuse it.
extern "C" int TellanEmptyModule() { return 0; }
