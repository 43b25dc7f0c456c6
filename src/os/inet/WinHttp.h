// WinHttp: the WinHTTP client calls (sessions, connections, requests, options, headers, URL cracking and the
// proxy look-ups) over libcurl.
#pragma once

#include "os/Win32Types.h"

using HINTERNET = void*;
using LPDWORD = DWORD*;
using INTERNET_PORT = WORD;

// How this client behaves, where WinHTTP leaves a choice or where the host differs:
//
// Handles. A session (WinHttpOpen) holds the proxy choice and the time-outs that its connections and requests
// inherit; a connection (WinHttpConnect) a host and port; a request (WinHttpOpenRequest) a verb, a path and
// its options. WinHttpCloseHandle takes any of them; a handle of the wrong kind fails with
// ERROR_WINHTTP_INCORRECT_HANDLE_TYPE, an unknown one with ERROR_INVALID_HANDLE.
//
// Sending. WinHttpSendRequest makes the whole exchange: it connects (through the proxy), sends the request and
// waits for the answer's headers, so a failure to reach the server or the proxy is reported by
// WinHttpSendRequest (ERROR_WINHTTP_CANNOT_CONNECT, ERROR_WINHTTP_NAME_NOT_RESOLVED, ERROR_WINHTTP_TIMEOUT,
// ERROR_WINHTTP_SECURE_FAILURE) and a server that accepted the connection and then failed to answer is
// reported by WinHttpReceiveResponse (ERROR_WINHTTP_TIMEOUT, ERROR_WINHTTP_INVALID_SERVER_RESPONSE,
// ERROR_WINHTTP_CONNECTION_ERROR). A GET keeps the body for WinHttpReadData.
//
// Time-outs. Defaults as WinHTTP: resolve unlimited, connect 60 s, send 30 s, receive 30 s, receive-response
// 90 s. Each bounds its own phase of each request, as in WinHTTP: resolving the name (of the proxy, when there
// is one), connecting, sending (a proxy tunnel and the TLS handshake count as sending), waiting for the
// answer's headers once the request is sent (receive-response), and each wait for more of a GET's body
// (receive). A server that takes the request and never answers is given up after the receive-response
// time-out. 0 (or -1) means no limit.
//
// Object names. WinHttpOpenRequest escapes what may not stand in a request line as it is (blanks, control
// characters, non-ASCII characters as their UTF-8 bytes, and " < > \ ^ ` { | }) as %XX, as WinHTTP does by
// default; '%' is left alone. An answer that is not HTTP fails WinHttpReceiveResponse with
// ERROR_WINHTTP_INVALID_SERVER_RESPONSE.
//
// Proxies. WINHTTP_ACCESS_TYPE_DEFAULT_PROXY and WINHTTP_ACCESS_TYPE_NO_PROXY connect directly (proxy
// variables of the environment are ignored, as WinHTTP ignores them). A named proxy list is
// "[<scheme>=][http://]host[:port]" entries separated by ';' or blanks; entries with a scheme apply to URLs of
// that scheme only (http and https; other schemes are dropped), "DIRECT" means a direct connection, and entries are tried in order when one cannot be
// reached. A list with no usable entry is refused by WinHttpOpen with ERROR_INVALID_PARAMETER. The bypass
// list takes "<local>" (plain host names) and host patterns with '*'.
//
// Certificates. https requests check the server's certificate unless WINHTTP_OPTION_SECURITY_FLAGS asks to
// ignore an unknown authority or an invalid date (both lift the chain check, which covers both) or a name
// mismatch.
//
// Redirects. Followed automatically (at most 10; https to http not followed) unless the redirect policy is
// WINHTTP_OPTION_REDIRECT_POLICY_NEVER, in which case the 3xx answer itself is returned.
//
// Proxy look-ups. WinHttpGetProxyForUrl downloads the script of WINHTTP_AUTOPROXY_CONFIG_URL (http, https or
// file URLs) or, with WINHTTP_AUTOPROXY_AUTO_DETECT, of the detected location, and evaluates it with the PAC
// engine. Detection looks for http://wpad.<domain>/wpad.dat with the domain of the resolver configuration
// (its "domain" or first "search" entry); the environment variable PANEHOST_WPAD_URL names the script's URL
// instead. WinHttpGetIEProxyConfigForCurrentUser reads the current user's values under HKCU
// "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings" (see IEProxySettings.h).

inline constexpr DWORD WINHTTP_ACCESS_TYPE_DEFAULT_PROXY = 0;
inline constexpr DWORD WINHTTP_ACCESS_TYPE_NO_PROXY = 1;
inline constexpr DWORD WINHTTP_ACCESS_TYPE_NAMED_PROXY = 3;
inline constexpr DWORD WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY = 4;
inline constexpr LPCWSTR WINHTTP_NO_PROXY_NAME = nullptr;
inline constexpr LPCWSTR WINHTTP_NO_PROXY_BYPASS = nullptr;
inline constexpr LPCWSTR WINHTTP_NO_REFERER = nullptr;
inline constexpr LPCWSTR* WINHTTP_DEFAULT_ACCEPT_TYPES = nullptr;
inline constexpr LPCWSTR WINHTTP_NO_ADDITIONAL_HEADERS = nullptr;
inline constexpr LPVOID WINHTTP_NO_REQUEST_DATA = nullptr;
inline constexpr LPCWSTR WINHTTP_HEADER_NAME_BY_INDEX = nullptr;
inline constexpr LPDWORD WINHTTP_NO_HEADER_INDEX = nullptr;

inline constexpr INTERNET_PORT INTERNET_DEFAULT_PORT = 0;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

inline constexpr DWORD WINHTTP_FLAG_SECURE = 0x00800000;

inline constexpr DWORD INTERNET_SCHEME_HTTP = 1;
inline constexpr DWORD INTERNET_SCHEME_HTTPS = 2;

// Options.
inline constexpr DWORD WINHTTP_OPTION_RESOLVE_TIMEOUT = 2;
inline constexpr DWORD WINHTTP_OPTION_CONNECT_TIMEOUT = 3;
inline constexpr DWORD WINHTTP_OPTION_SEND_TIMEOUT = 5;
inline constexpr DWORD WINHTTP_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr DWORD WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT = 7;
inline constexpr DWORD WINHTTP_OPTION_SECURITY_FLAGS = 31;
inline constexpr DWORD WINHTTP_OPTION_PROXY = 38;
inline constexpr DWORD WINHTTP_OPTION_REDIRECT_POLICY = 88;
inline constexpr DWORD WINHTTP_OPTION_AUTOLOGON_POLICY = 77;

inline constexpr DWORD WINHTTP_OPTION_REDIRECT_POLICY_NEVER = 0;
inline constexpr DWORD WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP = 1;
inline constexpr DWORD WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS = 2;

inline constexpr DWORD SECURITY_FLAG_IGNORE_UNKNOWN_CA = 0x00000100;
inline constexpr DWORD SECURITY_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;
inline constexpr DWORD SECURITY_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;

// Header queries.
inline constexpr DWORD WINHTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD WINHTTP_QUERY_STATUS_TEXT = 20;
inline constexpr DWORD WINHTTP_QUERY_LOCATION = 33;
inline constexpr DWORD WINHTTP_QUERY_CUSTOM = 65535;
inline constexpr DWORD WINHTTP_QUERY_FLAG_NUMBER = 0x20000000;

// Automatic proxy look-ups.
inline constexpr DWORD WINHTTP_AUTOPROXY_AUTO_DETECT = 0x00000001;
inline constexpr DWORD WINHTTP_AUTOPROXY_CONFIG_URL = 0x00000002;
inline constexpr DWORD WINHTTP_AUTO_DETECT_TYPE_DHCP = 0x00000001;
inline constexpr DWORD WINHTTP_AUTO_DETECT_TYPE_DNS_A = 0x00000002;

// Error codes.
inline constexpr DWORD ERROR_WINHTTP_OUT_OF_HANDLES = 12001;
inline constexpr DWORD ERROR_WINHTTP_TIMEOUT = 12002;
inline constexpr DWORD ERROR_WINHTTP_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_WINHTTP_INVALID_URL = 12005;
inline constexpr DWORD ERROR_WINHTTP_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_WINHTTP_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_WINHTTP_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_WINHTTP_SHUTDOWN = 12012;
inline constexpr DWORD ERROR_WINHTTP_LOGIN_FAILURE = 12015;
inline constexpr DWORD ERROR_WINHTTP_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_WINHTTP_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_WINHTTP_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_WINHTTP_CONNECTION_ERROR = 12030;
inline constexpr DWORD ERROR_WINHTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_WINHTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_WINHTTP_REDIRECT_FAILED = 12156;
inline constexpr DWORD ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT = 12166;
inline constexpr DWORD ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT = 12167;
inline constexpr DWORD ERROR_WINHTTP_SECURE_FAILURE = 12175;
inline constexpr DWORD ERROR_WINHTTP_AUTODETECTION_FAILED = 12180;

struct URL_COMPONENTS {
    DWORD dwStructSize;
    LPWSTR lpszScheme;
    DWORD dwSchemeLength;
    DWORD nScheme;
    LPWSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    LPWSTR lpszUserName;
    DWORD dwUserNameLength;
    LPWSTR lpszPassword;
    DWORD dwPasswordLength;
    LPWSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPWSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
};
using LPURL_COMPONENTS = URL_COMPONENTS*;

struct WINHTTP_AUTOPROXY_OPTIONS {
    DWORD dwFlags;
    DWORD dwAutoDetectFlags;
    LPCWSTR lpszAutoConfigUrl;
    LPVOID lpvReserved;
    DWORD dwReserved;
    BOOL fAutoLogonIfChallenged;
};

// Strings in it come from GlobalAlloc; the caller frees them with GlobalFree.
struct WINHTTP_PROXY_INFO {
    DWORD dwAccessType;
    LPWSTR lpszProxy;
    LPWSTR lpszProxyBypass;
};

struct WINHTTP_CURRENT_USER_IE_PROXY_CONFIG {
    BOOL fAutoDetect;
    LPWSTR lpszAutoConfigUrl;
    LPWSTR lpszProxy;
    LPWSTR lpszProxyBypass;
};

HINTERNET WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxyName, LPCWSTR proxyBypass, DWORD flags);
BOOL WinHttpCloseHandle(HINTERNET handle);
BOOL WinHttpSetTimeouts(HINTERNET handle, int resolveTimeout, int connectTimeout, int sendTimeout,
                        int receiveTimeout);
BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);
// Time-out options and the security flags and redirect policy can be read back as DWORDs.
BOOL WinHttpQueryOption(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength);
// Lengths set to a non-zero value with a null pointer ask for a pointer into the URL; with a buffer the part is
// copied there (ERROR_INSUFFICIENT_BUFFER when it does not fit). Only http and https URLs are cracked.
BOOL WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS components);
HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR serverName, INTERNET_PORT serverPort, DWORD reserved);
// Verbs "HEAD" and "GET" (null means GET).
HINTERNET WinHttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags);
BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                        DWORD optionalLength, DWORD totalLength, DWORD_PTR context);
BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID reserved);
// Sizes in bytes. A text answer that does not fit gives ERROR_INSUFFICIENT_BUFFER and the size needed including
// its terminator; a header that is not there gives ERROR_WINHTTP_HEADER_NOT_FOUND.
BOOL WinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer, LPDWORD bufferLength,
                         LPDWORD index);
BOOL WinHttpQueryDataAvailable(HINTERNET request, LPDWORD bytesAvailable);
BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);
BOOL WinHttpGetProxyForUrl(HINTERNET session, LPCWSTR url, WINHTTP_AUTOPROXY_OPTIONS* options,
                           WINHTTP_PROXY_INFO* proxyInfo);
BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config);
