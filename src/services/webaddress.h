#pragma once

#include <QString>
#include <QStringList>

// The web addresses of the services the program talks to, as settings.
//
// The public services of the game maker (object store, profile service) and
// of the code-hosting service have their real hosts built in: an unset key
// reads as that host, a key set to "" turns the service off, any other value
// replaces the host. The vendor's own web service has no built-in host. The
// keys are not seeded into the store, so a later default reaches users who
// never set one.
//
// Any thread (reads through AppSettings).
namespace WebAddress {

// Every web address key, in a fixed order.
QStringList keys();
// The built-in address of `key`; "" for a key without one.
QString builtIn(const QString& key);
// The stored value of `key`, trimmed, or its built-in address when unset.
QString value(const QString& key);

} // namespace WebAddress
