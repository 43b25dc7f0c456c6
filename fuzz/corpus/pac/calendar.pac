function FindProxyForURL(url, host) {
  if (weekdayRange("MON", "FRI") && timeRange(8, 18)) return "PROXY work:80";
  if (dateRange("DEC", "JAN") || dateRange(1, "JAN", 2026, 31, "DEC", 2026, "GMT")) return "PROXY season:80";
  if (localHostOrDomainIs(host, "www.example.com") && dnsDomainLevels(host) > 1) return "DIRECT";
  return myIpAddress() + ";" + isResolvable(host);
}
