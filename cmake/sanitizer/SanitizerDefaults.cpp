// Linked into every program of a sanitizer build: what the sanitizers report about the system libraries we
// draw text through, and only that, is not ours to mend.
//
// fontconfig keeps caches for the life of the process and frees them only when told to at exit, which
// pango never does: LeakSanitizer sees them as leaks in every process that drew text. fontconfig's own
// locks are atomics ThreadSanitizer cannot see, and pango may start fontconfig on a glib thread of its own,
// so its caches look raced from every thread that lays text out; harfbuzz, under pango, fills its lazily made
// font tables and publishes them with atomics of its own in the same way. A report whose frames all sit in our
// code still fails the run: a suppression names a library only.

extern "C" {

const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

const char* __tsan_default_suppressions()
{
    return "race:libfontconfig.so\n"
           "race:libglib-2.0.so\n"
           "race:libharfbuzz.so\n";
}

}
