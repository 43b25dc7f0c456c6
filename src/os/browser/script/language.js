// The later language pieces pages use most that the engine (ECMAScript 5.1 with Symbol, Proxy and
// Object.assign) lacks: Promise and the microtask queue it runs on, Map, Set, Array.from, queueMicrotask and
// a few array and object helpers. Run once in each page's heap, before the page runtime, over the global
// object; what the engine already has is left as it is.
//
// Microtasks (promise reactions, queueMicrotask callbacks) run when the host calls `__paneMicrotasks`, which
// it does after each task it runs script for (a script element, an event, a timer, a request's completion,
// execScript), until the queue is empty; rejections still unhandled then are reported. After a task the time
// limit stopped, the host drops what that task left queued (`__paneMicrotasksDrop`).
(function (G) {
'use strict';
function hidden(object, name, value) {
    Object.defineProperty(object, name, { value: value, writable: true, configurable: true, enumerable: false });
}
function missing(object, name, value) {
    if (object[name] === undefined) hidden(object, name, value);
}
function isObject(x) {
    return x !== null && (typeof x === 'object' || typeof x === 'function');
}
function sameValueZero(a, b) {
    return a === b || (a !== a && b !== b);
}
function describe(value) {
    try {
        return value && value.stack ? String(value.stack) : String(value);
    } catch (e) {
        return Object.prototype.toString.call(value);
    }
}
function reportError(text) {
    var report = G.__paneReport;
    if (typeof report === 'function') report(text);
}

// ---- iteration: arrays, strings by code point, iterators (next()) and array-likes ----

function codePoints(text) {
    var out = [];
    for (var i = 0; i < text.length; i++) {
        var c = text.charCodeAt(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.length) {
            var d = text.charCodeAt(i + 1);
            if (d >= 0xDC00 && d <= 0xDFFF) { out.push(text.charAt(i) + text.charAt(i + 1)); i++; continue; }
        }
        out.push(text.charAt(i));
    }
    return out;
}
function drain(iterator) {
    var out = [];
    for (var step = iterator.next(); !step.done; step = iterator.next()) out.push(step.value);
    return out;
}
// The items of an iterable as a fresh array; array-likes too when `arrayLikes`.
function listOf(items, arrayLikes) {
    if (items === null || items === undefined) throw new TypeError(items + ' is not iterable');
    if (typeof items === 'string') return codePoints(items);
    if (Array.isArray(items)) return Array.prototype.slice.call(items);
    if (isObject(items)) {
        var iteratorOf = items[Symbol.iterator];
        if (typeof iteratorOf === 'function') {
            var iterator = iteratorOf.call(items);
            if (!isObject(iterator) || typeof iterator.next !== 'function') throw new TypeError('the iterator has no next()');
            return drain(iterator);
        }
        if (typeof items.next === 'function') return drain(items);
    }
    if (!arrayLikes) throw new TypeError(Object.prototype.toString.call(items) + ' is not iterable');
    var object = Object(items);
    var length = Math.min(Math.max(Math.floor(Number(object.length)) || 0, 0), 9007199254740991);
    var out = [];
    for (var i = 0; i < length; i++) out.push(object[i]);
    return out;
}
// An array that is its own iterator: indexable, with length, and next() over its items.
function iteratorOver(items) {
    var position = 0;
    hidden(items, 'next', function () {
        return position < items.length ? { value: items[position++], done: false } : { value: undefined, done: true };
    });
    hidden(items, Symbol.iterator, function () { return this; });
    return items;
}

// ---- microtasks ----

// The queue holds promise reactions, promise adoptions and queueMicrotask callbacks as plain records (no
// closure is made for a reaction, so a long chain costs a few objects a link).
var REACTION = 1, ADOPTION = 2, CALLBACK = 3;
var queue = [];
var head = 0;
var unhandled = [];
function enqueue(task) {
    queue.push(task);
}
hidden(G, '__paneMicrotasks', function () {
    while (head < queue.length) {
        var task = queue[head];
        queue[head++] = undefined;
        // The part already run goes once it is most of the queue, so a long chain keeps a short queue.
        if (head >= 1024 && head * 2 >= queue.length) { queue = queue.slice(head); head = 0; }
        if (task.kind === REACTION) runReaction(task);
        else if (task.kind === ADOPTION) runAdoption(task);
        else runCallback(task);
    }
    queue = [];
    head = 0;
    var rejected = unhandled;
    unhandled = [];
    for (var i = 0; i < rejected.length; i++) {
        var state = rejected[i][STATE];
        if (!state.handled) reportError('Uncaught (in promise) ' + describe(state.value));
    }
});
hidden(G, '__paneMicrotasksDrop', function () {
    queue.length = 0;
    head = 0;
    unhandled.length = 0;
});
function runCallback(task) {
    try { task.callback(); } catch (e) { reportError(describe(e)); }
}
missing(G, 'queueMicrotask', function (callback) {
    if (typeof callback !== 'function') throw new TypeError('queueMicrotask needs a function');
    enqueue({ kind: CALLBACK, callback: callback });
});

// ---- Promise ----

var STATE = Symbol('promise state');
var PENDING = 0, FULFILLED = 1, REJECTED = 2;

// A reaction names the state of the promise it settles, not the promise: the collector then follows a chain
// of promises two objects a link, not three.
function newState(promise) {
    return { state: PENDING, value: undefined, reactions: null, handled: false, promise: promise };
}
function Promise(executor) {
    if (!(this instanceof Promise) || this[STATE]) throw new TypeError("Promise must be called with 'new'");
    if (typeof executor !== 'function') throw new TypeError('Promise resolver ' + executor + ' is not a function');
    this[STATE] = newState(this);
    var settle = resolvers(this);
    try { executor(settle.resolve, settle.reject); } catch (e) { settle.reject(e); }
}
function pending() {
    var promise = Object.create(Promise.prototype);
    promise[STATE] = newState(promise);
    return promise;
}
function stateOf(promise) {
    var state = isObject(promise) ? promise[STATE] : undefined;
    if (!state) throw new TypeError('the receiver is not a promise');
    return state;
}
// The pair of functions that settle `promise`, as handed to script; only the first call of either counts.
function resolvers(promise) {
    var done = false;
    return {
        resolve: function (value) { if (!done) { done = true; resolveWith(promise, value); } },
        reject: function (reason) { if (!done) { done = true; settle(promise, REJECTED, reason); } }
    };
}
function resolveWith(promise, value) {
    if (value === promise) { settle(promise, REJECTED, new TypeError('a promise cannot be resolved with itself')); return; }
    if (!isObject(value)) { settle(promise, FULFILLED, value); return; }
    var then;
    try { then = value.then; } catch (e) { settle(promise, REJECTED, e); return; }
    if (typeof then !== 'function') { settle(promise, FULFILLED, value); return; }
    // A thenable is followed from a microtask of its own, never from inside the code that resolved with it.
    enqueue({ kind: ADOPTION, promise: promise, thenable: value, then: then });
}
function runAdoption(task) {
    // One of these promises is followed directly, which takes the same turns as calling its then.
    if (task.then === promiseThen) {
        var inner;
        try { inner = task.thenable[STATE]; } catch (e) { inner = undefined; }
        if (inner) {
            subscribe(inner, { kind: REACTION, state: null, fulfilled: undefined, rejected: undefined, derived: task.promise[STATE] });
            return;
        }
    }
    var follow = resolvers(task.promise);
    try { task.then.call(task.thenable, follow.resolve, follow.reject); } catch (e) { follow.reject(e); }
}
function settle(promise, outcome, value) {
    var state = promise[STATE];
    if (state.state !== PENDING) return;
    state.state = outcome;
    state.value = value;
    var reactions = state.reactions;
    state.reactions = null;
    if (reactions && reactions.kind === REACTION) enqueue(reactions);
    else if (reactions) for (var i = 0; i < reactions.length; i++) enqueue(reactions[i]);
    if (outcome === REJECTED && !state.handled) unhandled.push(promise);
}
function subscribe(state, reaction) {
    state.handled = true;
    reaction.state = state;
    if (state.state !== PENDING) enqueue(reaction);
    else if (!state.reactions) state.reactions = reaction;
    else if (state.reactions.kind === REACTION) state.reactions = [state.reactions, reaction];
    else state.reactions.push(reaction);
}
function runReaction(reaction) {
    var state = reaction.state;
    var handler = state.state === FULFILLED ? reaction.fulfilled : reaction.rejected;
    var fulfilled = state.state === FULFILLED;
    var result = state.value;
    if (typeof handler === 'function') {
        try { result = handler(state.value); fulfilled = true; } catch (e) { result = e; fulfilled = false; }
    }
    if (fulfilled) resolveWith(reaction.derived.promise, result);
    else settle(reaction.derived.promise, REJECTED, result);
}
function promiseThen(onFulfilled, onRejected) {
    var state = stateOf(this);
    var promise = pending();
    subscribe(state, { kind: REACTION, state: null, fulfilled: onFulfilled, rejected: onRejected, derived: promise[STATE] });
    return promise;
}
hidden(Promise.prototype, 'then', promiseThen);
hidden(Promise.prototype, 'catch', function (onRejected) {
    return this.then(undefined, onRejected);
});
hidden(Promise.prototype, 'finally', function (onFinally) {
    if (typeof onFinally !== 'function') return this.then(onFinally, onFinally);
    return this.then(function (value) {
        return Promise.resolve(onFinally()).then(function () { return value; });
    }, function (reason) {
        return Promise.resolve(onFinally()).then(function () { throw reason; });
    });
});
hidden(Promise.prototype, Symbol.toStringTag, 'Promise');
hidden(Promise, 'resolve', function (value) {
    if (isObject(value) && value[STATE] && value.constructor === Promise) return value;
    var promise = pending();
    resolveWith(promise, value);
    return promise;
});
hidden(Promise, 'reject', function (reason) {
    var promise = pending();
    settle(promise, REJECTED, reason);
    return promise;
});
// Runs `start(list, resolve, reject)` over the items of `items`; a failure to list them rejects.
function combinator(items, start) {
    return new Promise(function (resolve, reject) {
        start(listOf(items, false), resolve, reject);
    });
}
hidden(Promise, 'all', function (items) {
    return combinator(items, function (list, resolve, reject) {
        var values = new Array(list.length);
        var left = list.length;
        if (left === 0) { resolve(values); return; }
        list.forEach(function (item, i) {
            Promise.resolve(item).then(function (value) {
                values[i] = value;
                if (--left === 0) resolve(values);
            }, reject);
        });
    });
});
hidden(Promise, 'allSettled', function (items) {
    return combinator(items, function (list, resolve) {
        var outcomes = new Array(list.length);
        var left = list.length;
        if (left === 0) { resolve(outcomes); return; }
        list.forEach(function (item, i) {
            function record(outcome) {
                outcomes[i] = outcome;
                if (--left === 0) resolve(outcomes);
            }
            Promise.resolve(item).then(function (value) { record({ status: 'fulfilled', value: value }); },
                function (reason) { record({ status: 'rejected', reason: reason }); });
        });
    });
});
hidden(Promise, 'race', function (items) {
    return combinator(items, function (list, resolve, reject) {
        list.forEach(function (item) { Promise.resolve(item).then(resolve, reject); });
    });
});
if (typeof G.Promise !== 'function') hidden(G, 'Promise', Promise);

// ---- Map and Set ----

// Keys are found through indexes of the key's text: strings and numbers each by their own text (so NaN finds
// NaN and -0 finds 0), other keys by a text made from their type, or, for an object, from an id it is given
// the first time it is used as a key (kept on the object under a symbol). Keys that cannot carry an id
// (symbols, frozen objects, proxies) are searched.
var STORE = Symbol('collection');
var ID = Symbol('collection key');
var HOLE = {};
var nextId = 1;
// The index text of a key that is neither a string nor a number; undefined for an object without an id
// yet (when not `give`), null for a key that is searched.
function otherName(key, give) {
    switch (typeof key) {
    case 'boolean': return key ? 't' : 'f';
    case 'undefined': return 'u';
    case 'object':
        if (key === null) return 'l';
        break;
    case 'function':
        break;
    default:
        return null;
    }
    if (Object.prototype.hasOwnProperty.call(key, ID)) return typeof key[ID] === 'number' ? 'o' + key[ID] : null;
    if (!give) return undefined;
    var id = nextId++;
    try { Object.defineProperty(key, ID, { value: id }); } catch (e) { return null; }
    return key[ID] === id && Object.prototype.hasOwnProperty.call(key, ID) ? 'o' + id : null;
}
function Store(kind) {
    this.kind = kind;
    this.reset();
    this.walkers = 0;
}
Store.prototype.reset = function () {
    this.keys = [];
    this.values = [];
    this.strings = Object.create(null);
    this.numbers = Object.create(null);
    this.others = Object.create(null);
    this.searched = []; // positions of keys without an index entry
    this.size = 0;
    this.holes = 0;
};
Store.prototype.find = function (key) {
    var type = typeof key;
    var at;
    if (type === 'string') at = this.strings[key];
    else if (type === 'number') at = this.numbers[key];
    else {
        var name = otherName(key, false);
        if (typeof name === 'string') at = this.others[name];
        else {
            // An object without an id may be one that cannot carry one.
            for (var i = 0; i < this.searched.length; i++) {
                if (sameValueZero(this.keys[this.searched[i]], key)) return this.searched[i];
            }
        }
    }
    return at === undefined ? -1 : at;
};
Store.prototype.put = function (key, value) {
    var type = typeof key;
    var index, name;
    if (type === 'string') { index = this.strings; name = key; }
    else if (type === 'number') { index = this.numbers; name = key; }
    else {
        name = otherName(key, true);
        index = name === null ? null : this.others;
    }
    var at = index ? index[name] : this.find(key);
    if (at !== undefined && at >= 0) { this.values[at] = value; return; }
    at = this.keys.length;
    this.keys.push(key === 0 ? 0 : key); // -0 is kept as 0
    this.values.push(value);
    if (index) index[name] = at;
    else this.searched.push(at);
    this.size++;
};
Store.prototype.remove = function (key) {
    var at = this.find(key);
    if (at < 0) return false;
    var type = typeof key;
    var name = type === 'string' || type === 'number' ? key : otherName(key, false);
    if (type === 'string') delete this.strings[name];
    else if (type === 'number') delete this.numbers[name];
    else if (name !== null) delete this.others[name];
    else this.searched.splice(this.searched.indexOf(at), 1);
    this.keys[at] = HOLE;
    this.values[at] = undefined;
    this.size--;
    this.holes++;
    this.compact();
    return true;
};
Store.prototype.clear = function () {
    if (this.walkers === 0) { this.reset(); return; }
    // A forEach under way goes on past the cleared entries to those added after.
    for (var i = 0; i < this.keys.length; i++) { this.keys[i] = HOLE; this.values[i] = undefined; }
    this.holes = this.keys.length;
    this.strings = Object.create(null);
    this.numbers = Object.create(null);
    this.others = Object.create(null);
    this.searched = [];
    this.size = 0;
};
// Deleted entries are squeezed out once they are most of the store and no forEach is walking it.
Store.prototype.compact = function () {
    if (this.walkers > 0 || this.holes < 32 || this.holes * 2 < this.keys.length) return;
    var keys = this.keys, values = this.values;
    this.reset();
    for (var i = 0; i < keys.length; i++) if (keys[i] !== HOLE) this.put(keys[i], values[i]);
};
Store.prototype.walk = function (visit) {
    this.walkers++;
    try {
        for (var i = 0; i < this.keys.length; i++) if (this.keys[i] !== HOLE) visit(this.keys[i], this.values[i]);
    } finally {
        this.walkers--;
    }
    this.compact();
};
Store.prototype.list = function (pick) {
    var out = [];
    this.walk(function (key, value) { out.push(pick(key, value)); });
    return iteratorOver(out);
};
function storeOf(object, kind) {
    var store = isObject(object) ? object[STORE] : undefined;
    if (!store || store.kind !== kind) throw new TypeError('the receiver is not a ' + kind);
    return store;
}
function keyOf(key) { return key; }
function valueOf(key, value) { return value; }
function entryOf(key, value) { return [key, value]; }

function Map(entries) {
    if (!(this instanceof Map) || this[STORE]) throw new TypeError("Map must be called with 'new'");
    this[STORE] = new Store('Map');
    if (entries === undefined || entries === null) return;
    var list = listOf(entries, false);
    for (var i = 0; i < list.length; i++) {
        if (!isObject(list[i])) throw new TypeError('Iterator value ' + list[i] + ' is not an entry object');
        this.set(list[i][0], list[i][1]);
    }
}
Object.defineProperty(Map.prototype, 'size', { get: function () { return storeOf(this, 'Map').size; }, configurable: true });
hidden(Map.prototype, 'get', function (key) {
    var store = storeOf(this, 'Map');
    var at = store.find(key);
    return at < 0 ? undefined : store.values[at];
});
hidden(Map.prototype, 'set', function (key, value) { storeOf(this, 'Map').put(key, value); return this; });
hidden(Map.prototype, 'has', function (key) { return storeOf(this, 'Map').find(key) >= 0; });
hidden(Map.prototype, 'delete', function (key) { return storeOf(this, 'Map').remove(key); });
hidden(Map.prototype, 'clear', function () { storeOf(this, 'Map').clear(); });
hidden(Map.prototype, 'forEach', function (callback, thisArg) {
    if (typeof callback !== 'function') throw new TypeError(callback + ' is not a function');
    var map = this;
    storeOf(this, 'Map').walk(function (key, value) { callback.call(thisArg, value, key, map); });
});
hidden(Map.prototype, 'keys', function () { return storeOf(this, 'Map').list(keyOf); });
hidden(Map.prototype, 'values', function () { return storeOf(this, 'Map').list(valueOf); });
hidden(Map.prototype, 'entries', function () { return storeOf(this, 'Map').list(entryOf); });
hidden(Map.prototype, Symbol.iterator, Map.prototype.entries);
hidden(Map.prototype, Symbol.toStringTag, 'Map');

function Set(values) {
    if (!(this instanceof Set) || this[STORE]) throw new TypeError("Set must be called with 'new'");
    this[STORE] = new Store('Set');
    if (values === undefined || values === null) return;
    var list = listOf(values, false);
    for (var i = 0; i < list.length; i++) this.add(list[i]);
}
Object.defineProperty(Set.prototype, 'size', { get: function () { return storeOf(this, 'Set').size; }, configurable: true });
hidden(Set.prototype, 'add', function (value) {
    storeOf(this, 'Set').put(value, value === 0 ? 0 : value);
    return this;
});
hidden(Set.prototype, 'has', function (value) { return storeOf(this, 'Set').find(value) >= 0; });
hidden(Set.prototype, 'delete', function (value) { return storeOf(this, 'Set').remove(value); });
hidden(Set.prototype, 'clear', function () { storeOf(this, 'Set').clear(); });
hidden(Set.prototype, 'forEach', function (callback, thisArg) {
    if (typeof callback !== 'function') throw new TypeError(callback + ' is not a function');
    var set = this;
    storeOf(this, 'Set').walk(function (key) { callback.call(thisArg, key, key, set); });
});
hidden(Set.prototype, 'values', function () { return storeOf(this, 'Set').list(keyOf); });
hidden(Set.prototype, 'keys', Set.prototype.values);
hidden(Set.prototype, 'entries', function () {
    return storeOf(this, 'Set').list(function (key) { return [key, key]; });
});
hidden(Set.prototype, Symbol.iterator, Set.prototype.values);
hidden(Set.prototype, Symbol.toStringTag, 'Set');

if (typeof G.Map !== 'function') hidden(G, 'Map', Map);
if (typeof G.Set !== 'function') hidden(G, 'Set', Set);

// ---- arrays and objects ----

missing(Array, 'from', function (items, mapFn, thisArg) {
    if (mapFn !== undefined && typeof mapFn !== 'function') throw new TypeError(mapFn + ' is not a function');
    var list = listOf(items, true);
    if (mapFn) for (var i = 0; i < list.length; i++) list[i] = mapFn.call(thisArg, list[i], i);
    return list;
});
missing(Array, 'of', function () { return Array.prototype.slice.call(arguments); });
function lengthOf(object) {
    return Math.min(Math.max(Math.floor(Number(object.length)) || 0, 0), 9007199254740991);
}
function finder(wantIndex) {
    return function (predicate, thisArg) {
        if (typeof predicate !== 'function') throw new TypeError(predicate + ' is not a function');
        var object = Object(this);
        for (var i = 0, n = lengthOf(object); i < n; i++) {
            if (predicate.call(thisArg, object[i], i, object)) return wantIndex ? i : object[i];
        }
        return wantIndex ? -1 : undefined;
    };
}
missing(Array.prototype, 'find', finder(false));
missing(Array.prototype, 'findIndex', finder(true));
missing(Array.prototype, 'includes', function (item, from) {
    var object = Object(this);
    var n = lengthOf(object);
    var i = Math.floor(Number(from)) || 0;
    if (i < 0) i = Math.max(n + i, 0);
    for (; i < n; i++) if (sameValueZero(object[i], item)) return true;
    return false;
});
missing(Object, 'values', function (object) {
    var o = Object(object);
    return Object.keys(o).map(function (key) { return o[key]; });
});
missing(Object, 'entries', function (object) {
    var o = Object(object);
    return Object.keys(o).map(function (key) { return [key, o[key]]; });
});
})((function () { return this; })());
