#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// The literal delimiters of the active database kind (only for literals the program writes itself;
// every operator or stored value is bound) and the pinyin initial of a GBK character.

// '"' when the database kind is "a", "'" when it is "s", nothing otherwise.
QString StrQuoteChar();
// '#' when the database kind is "a", "'" when it is "s", nothing otherwise.
QString DateQuoteChar();

namespace hs {
QString strQuoteFor(const QString &dbKind);
QString dateQuoteFor(const QString &dbKind);
}

// The upper-case pinyin initial of the GBK character in the first two bytes, or a space.
QChar PinyinInitial(const QByteArray &gbk);
// The search code (py) of a title: its GBK bytes read two at a time from the first on, one initial
// (or a space) per pair; an odd last byte is dropped. 三国演义 gives SGYY.
QString PinyinCode(const QString &title);
