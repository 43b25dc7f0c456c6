function FindProxyForURL(u, h) { return 42; }
