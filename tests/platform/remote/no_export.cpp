// A library that loads but is no application server: it lacks the KCreateLocalServer export.
extern "C" int KTestNotAServer() { return 42; }
