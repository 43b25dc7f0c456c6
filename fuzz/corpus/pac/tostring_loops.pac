function FindProxyForURL(u, h) {
  if (h == 'intranet.corp') throw { toString: function () { for (;;) {} } };
  return { toString: function () { for (;;) {} } };
}
