trail.push('external-first');
function external_first() { return 'from-first'; }
