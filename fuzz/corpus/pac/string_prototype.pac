String.prototype.toString = function () { for (;;) {} };
function FindProxyForURL(u, h) {
  if (h == 'intranet.corp') throw new String('x');
  return new String('DIRECT');
}
