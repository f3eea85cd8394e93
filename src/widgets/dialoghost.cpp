#include "widgets/dialoghost.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& hostSlot()
{
    static QPointer<QWidget> host;
    return host;
}

} // namespace

void setDialogHost(QWidget* host)
{
    hostSlot() = host;
}

QWidget* dialogHost()
{
    return hostSlot().data();
}
