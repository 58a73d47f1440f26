// Leak-check suppressions for the page tests: the font library keeps caches
// of the fonts Qt loads for as long as the process lives and never frees
// them, which the leak checker reports at exit.
// Visible, so the checker finds it in a build that hides symbols by default.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
