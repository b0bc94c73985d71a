// How far the running file upload has come, as the screens' hosts read it:
// the transfer thread tells the bytes of the multipart form it has sent, and
// the facade keeps them in the record of the process that started the upload
// and, while that process is the current one, in the single process state.
#include "core/DataInterface.h"

#include <algorithm>

void DataInterface::uploadBytes(long long sent, long long total) {
    DataInterface* self = getInstance();
    Exchange* exchange = nullptr;
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        bool current = false;
        exchange = self->writtenLocked(current);
        for (UploadProgress* progress :
             {exchange ? &exchange->state.upload : nullptr, current ? &self->uploadProgress_ : nullptr}) {
            if (!progress) continue;
            // Never backwards, whatever order two reports arrive in.
            progress->sent = std::max(progress->sent, sent);
            if (total > 0) progress->total = total;
        }
    }
    self->touch(exchange);
}

UploadProgress DataInterface::fileUploadProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploadProgress_;
}

void DataInterface::resetUploadProgress() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        uploadProgress_ = UploadProgress();
    }
    stateSignal_.notify();
}
