#pragma once

// What a screen reader gets from a painted table: a table of cells, with a header row of the
// column titles, each cell's text as its name and, where the cell shows a value short, the value
// in full as its description; the chosen rows selected and the keyboard's row focused. Qt asks
// for it (through the factory installed here) only while an assistive technology listens, so a
// table costs nothing more without one.

class QAccessibleInterface;
class QObject;
class QString;

namespace tallyforge::app {

// Qt's accessibility factory for the painted tables: their interface, or null for any other object.
QAccessibleInterface* paintedTableAccessible(const QString& className, QObject* object);

// Installs the factory once per process.
void installPaintedTableAccessibility();

}  // namespace tallyforge::app
