#include "PortOpenDiagnosis.h"

QString PortOpenDiagnosis::reason(const KxIOPortConfiguration &port) {
  switch (port.portType) {
    case KX_PORT_SERIAL:
      return serialReason(serialDevicePath(KxPortText(port.comName)), port.baudrate);
    case KX_PORT_USB: {
      // The other forms of a USB name are found by a search over the
      // devices, which leaves no single node to look at.
      const QString name = KxPortText(port.usbName);
      return name.contains(QLatin1Char('/')) ? deviceReason(name) : QString();
    }
    case KX_PORT_NET: {
      const QString address = KxPortText(port.netAddress);
      return isIpv4Address(address) ? QString()
                                    : QStringLiteral("Not an IPv4 address: %1").arg(address);
    }
    default: return QString();
  }
}

QString PortOpenDiagnosis::serialDevicePath(const QString &name) {
  return name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}
