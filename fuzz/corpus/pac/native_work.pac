function FindProxyForURL(u, h) {
  var s = new Array(5e6).join('x');
  var r = /^(a+)+$/.test(new Array(40).join('a') + 'b');
  var a = []; a.length = 4294967295; a.indexOf(1);
  var q = new Array(1 << 22).join('a'); q.indexOf(new Array(1 << 21).join('a') + 'b');
  return 'DIRECT';
}
