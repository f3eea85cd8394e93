#pragma once

#include <QString>

// Where the writer of whole files records the temporary file it is about to
// make inside or beside a world, so that one a crash leaves there is known
// as the program's own and removed by the world's tidy (nothing is removed
// for the shape of its name). Implemented by the save library (the world's
// journal); the writers below it know only this. Callers hold the world's
// lock. Any thread.
class PartRecord
{
public:
    virtual ~PartRecord() = default;

    // Records `part`, a file about to be made for a write into `world`,
    // durably, before it exists. False with the system's reason in `why`
    // when the record could not be written: the file is not made then.
    virtual bool add(const QString& world, const QString& part, QString* why) const = 0;
    // Drops the record of `part` once it took its place or went. A record
    // that cannot be dropped stays for the tidy, which finds nothing there.
    virtual void drop(const QString& world, const QString& part) const = 0;
};
