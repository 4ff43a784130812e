/*
 * Decides whether an open link already serves the requested device.
 */
#include "printing/printer_device.h"

bool PrinterDevice::sameConnection(const PrinterDevice& other) const {
  if (kind != other.kind || address != other.address) return false;
  // The name is not compared, so renaming a printer keeps its link.
  return kind != PrinterKind::Network || port == other.port;
}
