#pragma once

#include <QString>

// Rewrites a pattern written in ECMAScript's dialect (no `u` flag) into the
// PCRE2 syntax that gives it the same meaning, for PCRE2 run without UTF
// mode and with ALT_BSUX, ALLOW_EMPTY_CLASS, DOLLAR_ENDONLY and
// MATCH_UNSET_BACKREF (see TRegExp.cpp). The scanner respects escapes and
// character classes; everything it does not rewrite is passed on unchanged,
// so a pattern that ECMAScript rejects is still rejected by PCRE2 in most
// cases and the error then carries PCRE2's code.
//
// What it rewrites:
//  - `.` outside a class: any code unit but CR, LF, U+2028 and U+2029;
//  - `\s` / `\S`: ECMAScript's white-space set (`\S` inside a class is left
//    to PCRE2's ASCII notion, there being no class difference in PCRE2);
//  - `\v`: the vertical tab only (PCRE2 reads it as a class);
//  - `\` before an ASCII letter that ECMAScript gives no meaning (`\a`, `\e`,
//    `\Q`, `\K`, `\R`, `\h`, `\p`, `\z`, `\B` inside a class …): the letter;
//  - `\c` not followed by a letter: a backslash and a `c`;
//  - `[` inside a class: a literal bracket (PCRE2 would start a POSIX class).
QString EcmaToPcre2(const QString &pattern);
