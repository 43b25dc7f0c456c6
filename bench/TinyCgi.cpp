// bench_tiny_cgi: the smallest useful CGI program: a header block and a short body.
#include <unistd.h>

int main()
{
    static const char kResponse[] = "Content-Type: text/plain\r\n\r\nok\n";
    return write(1, kResponse, sizeof kResponse - 1) == sizeof kResponse - 1 ? 0 : 1;
}
