// PaneHttp: the embedded HTTP engine's interface: start from an argument vector, change options, serve by
// polling, stop.
#pragma once

#include <cstddef>

namespace os::winsock {
class Socket;
}

namespace server {
class HttpContext;
}

using panehttp_context = server::HttpContext;

// Builds an engine from "-name value" pairs (argv[0] is the program name) and an optional configuration file,
// opens its listeners and answers the context, or null after logging why. An option without a value prints
// the usage text to standard error and ends the process with exit code 1.
panehttp_context* panehttp_init(int argc, char* argv[]);

// Sets an option at run time; 1 for a known option whose setter succeeded (or that has none), 0 otherwise.
int panehttp_set_option(panehttp_context* context, const char* name, const char* value);

// The current value of an option; null when the option is unknown or not set.
const char* panehttp_get_option(const panehttp_context* context, const char* name);

// Serves whatever is ready for up to `milliseconds`: accepts, reads, writes and finishes connections. Must not
// be entered from two threads at once.
void panehttp_poll(panehttp_context* context, int milliseconds);

// Closes the listeners and every connection (ending CGI programs still running) and frees the context.
void panehttp_stop(panehttp_context* context);

// The engine's listeners, for reading their bound addresses.
std::size_t panehttp_listener_count(const panehttp_context* context);
const os::winsock::Socket* panehttp_listener(const panehttp_context* context, std::size_t index);
