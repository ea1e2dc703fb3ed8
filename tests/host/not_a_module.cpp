// A shared library that loads like a module but has no IniProc: what the
// host's loader must refuse, naming the file and the entry it lacks. It
// exports one routine of another name, so that only the exact name counts.
extern "C" __attribute__((visibility("default"))) int IniProcedure() { return 0; }
