// What a user types or pastes into a one-line field, made fit for a field of the instrument or
// a file: one line, and whole characters.
#pragma once
#include <QString>

class QLineEdit;

// At most `limit` UTF-16 units, cut before a character that would not fit whole (one of two
// units): the instrument keeps one byte per unit, and half a character is no character.
QString CutBetweenCharacters(const QString& text, int limit);

// The text as a one-line field shows it: line breaks, tabs and the other control characters
// are blanks there, and the instrument keeps its names on one line.
QString OneLineName(QString text);

// A one-line text field of the instrument: a pasted text is taken up to its first line break,
// as the platform's one-line edit field takes it. A line break would reach the instrument
// inside the text (its modem would take the rest of a phone number or init string as a
// command of its own).
void KeepOneLine(QLineEdit* edit);
