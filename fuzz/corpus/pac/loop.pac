function FindProxyForURL(u, h) { var s = ""; for (var i = 0; i < 1e9; i++) s += h; return s; }
