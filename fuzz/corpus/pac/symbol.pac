function FindProxyForURL(u, h) { return Symbol('PROXY p:1'); }
