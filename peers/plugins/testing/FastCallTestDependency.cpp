// A library that fctest_needs_dependency needs and only finds beside itself.
extern "C" __attribute__((visibility("default"))) int FastCallTestDependency_Value()
{
    return 7;
}
