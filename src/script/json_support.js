// JSON.stringify and JSON.parse (ECMAScript 5.1, section 15.12, over the grammar of
// RFC 8259), and toJSON for dates, strings, numbers and booleans, for an engine that lacks
// them; whatever the engine has stays in use. Leaves no globals but JSON behind.

if (typeof JSON != 'object' || JSON === null) {
    JSON = {};
}

(function () {
    'use strict';

    function two_digits(n) {
        return n < 10 ? '0' + n : String(n);
    }

    if (typeof Date.prototype.toJSON != 'function') {
        Date.prototype.toJSON = function () {
            return isFinite(this.valueOf()) ?
                this.getUTCFullYear() + '-' + two_digits(this.getUTCMonth() + 1) + '-' +
                two_digits(this.getUTCDate()) + 'T' + two_digits(this.getUTCHours()) + ':' +
                two_digits(this.getUTCMinutes()) + ':' + two_digits(this.getUTCSeconds()) + 'Z' :
                null;
        };
        String.prototype.toJSON = Number.prototype.toJSON = Boolean.prototype.toJSON =
            function () {
                return this.valueOf();
            };
    }

    var escapable = /[\\\"\u0000-\u001f\u007f-\u009f\u00ad\u0600-\u0604\u070f\u17b4\u17b5\u200c-\u200f\u2028-\u202f\u2060-\u206f\ufeff\ufff0-\uffff]/g;
    var unsafe = /[\u0000\u00ad\u0600-\u0604\u070f\u17b4\u17b5\u200c-\u200f\u2028-\u202f\u2060-\u206f\ufeff\ufff0-\uffff]/g;
    var short_escapes = {
        '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r', '"': '\\"', '\\': '\\\\'
    };

    function unicode_escape(c) {
        return '\\u' + ('0000' + c.charCodeAt(0).toString(16)).slice(-4);
    }

    function quote(text) {
        escapable.lastIndex = 0;
        return '"' + text.replace(escapable, function (c) {
            var replacement = short_escapes[c];
            return typeof replacement == 'string' ? replacement : unicode_escape(c);
        }) + '"';
    }

    function write(key, holder, replacer, gap, indent) {
        var value = holder[key];
        if (value && typeof value == 'object' && typeof value.toJSON == 'function') {
            value = value.toJSON(key);
        }
        if (typeof replacer == 'function') {
            value = replacer.call(holder, key, value);
        }
        switch (typeof value) {
        case 'string':
            return quote(value);
        case 'number':
            return isFinite(value) ? String(value) : 'null';
        case 'boolean':
            return String(value);
        case 'object':
            break;
        default:
            return undefined;
        }
        if (!value) {
            return 'null';
        }
        var inner = indent + gap;
        var parts = [];
        var i, name, text;
        if (Object.prototype.toString.call(value) == '[object Array]') {
            for (i = 0; i < value.length; i += 1) {
                text = write(i, value, replacer, gap, inner);
                parts.push(text === undefined ? 'null' : text);
            }
            if (parts.length === 0) {
                return '[]';
            }
            return gap ? '[\n' + inner + parts.join(',\n' + inner) + '\n' + indent + ']' :
                '[' + parts.join(',') + ']';
        }
        var separator = gap ? ': ' : ':';
        if (replacer && typeof replacer == 'object') {
            for (i = 0; i < replacer.length; i += 1) {
                if (typeof replacer[i] == 'string') {
                    name = replacer[i];
                    text = write(name, value, replacer, gap, inner);
                    if (text !== undefined) {
                        parts.push(quote(name) + separator + text);
                    }
                }
            }
        } else {
            for (name in value) {
                if (Object.prototype.hasOwnProperty.call(value, name)) {
                    text = write(name, value, replacer, gap, inner);
                    if (text !== undefined) {
                        parts.push(quote(name) + separator + text);
                    }
                }
            }
        }
        if (parts.length === 0) {
            return '{}';
        }
        return gap ? '{\n' + inner + parts.join(',\n' + inner) + '\n' + indent + '}' :
            '{' + parts.join(',') + '}';
    }

    if (typeof JSON.stringify != 'function') {
        JSON.stringify = function (value, replacer, space) {
            var gap = '';
            var i;
            if (typeof space == 'number') {
                for (i = 0; i < space; i += 1) {
                    gap += ' ';
                }
            } else if (typeof space == 'string') {
                gap = space;
            }
            if (replacer && typeof replacer != 'function' &&
                    (typeof replacer != 'object' || typeof replacer.length != 'number')) {
                throw new Error('JSON.stringify');
            }
            return write('', {'': value}, replacer, gap, '');
        };
    }

    if (typeof JSON.parse != 'function') {
        JSON.parse = function (text, reviver) {
            function walk(holder, key) {
                var value = holder[key];
                if (value && typeof value == 'object') {
                    for (var name in value) {
                        if (Object.prototype.hasOwnProperty.call(value, name)) {
                            var revived = walk(value, name);
                            if (revived === undefined) {
                                delete value[name];
                            } else {
                                value[name] = revived;
                            }
                        }
                    }
                }
                return reviver.call(holder, key, value);
            }

            text = String(text);
            unsafe.lastIndex = 0;
            text = text.replace(unsafe, unicode_escape);
            if (/^[\],:{}\s]*$/.test(text
                    .replace(/\\(?:["\\\/bfnrt]|u[0-9a-fA-F]{4})/g, '@')
                    .replace(/"[^"\\\n\r]*"|true|false|null|-?\d+(?:\.\d*)?(?:[eE][+\-]?\d+)?/g, ']')
                    .replace(/(?:^|:|,)(?:\s*\[)+/g, ''))) {
                // An indirect eval reads the text as non-strict global code, where a number
                // with a leading zero is still a (legacy octal) number.
                var result = (0, eval)('(' + text + ')');
                return typeof reviver == 'function' ? walk({'': result}, '') : result;
            }
            throw new SyntaxError('JSON.parse');
        };
    }
}());
