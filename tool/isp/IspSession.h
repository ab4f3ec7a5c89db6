// What a download holds while it runs: the port, the cancel flag and where
// its lines go.
#pragma once

#include "IspMessages.h"
#include "IspPort.h"

namespace isp {

class IspSession {
 protected:
  IspSession(MV_HANDLE handle, CancelFlag cancel, Messages say)
      : port_(handle), cancel_(cancel), say_(say) {}

  const IspPort port_;
  const CancelFlag cancel_;
  const Messages say_;
};

}  // namespace isp
