#pragma once
// The waits with which an entry point that started a server exchange blocks
// until the facade's process state says the exchange has finished, calling
// the screen back with progress, results and errors on the calling thread.
//
// Each wait watches the process that its entry point has just started on the
// calling thread (the facade's record of it), never the single process state,
// so a late answer of another process can neither advance nor end it.
// Each wake-up is one poll of its form. Between polls the thread sleeps until
// the facade signals a change of that process (each sleep at most 100 ms), so
// a wait uses almost no processor time while a request is in flight. Every
// wait also ends when the process's error text is non-empty. A screen callback that
// throws ends the wait at once (JavaPending). Must not be called on the
// thread that delivers completions.
#include <jni.h>

#include <functional>
#include <memory>
#include <string>

#include "core/Exchange.h"

namespace bridge {

// done / total in single precision, times 100, truncated; 0 for a total of 0.
int percentOf(int done, int total);

// Sign-in: static callback(I) and callback_errmsg(String) of `screenClass`.
void countingWait(JNIEnv* env, jclass screenClass, jmethodID progress, jmethodID error);
// Portfolio writes, hearts, chat upload: instance callbacks on `screen`.
void percentWait(JNIEnv* env, jobject screen, jmethodID progress, jmethodID error);
// Version check: version_check_callback / version_check_error_callback.
void versionWait(JNIEnv* env, jobject screen, jmethodID done, jmethodID error);
// File upload: file_upload_callback / callback_errmsg. `missingAnswerText` is
// reported when the upload was counted without a file name or address.
void uploadWait(JNIEnv* env, jobject screen, jmethodID done, jmethodID error,
                const std::string& missingAnswerText);

enum class AnswerOutcome { Arrived, Failed, Stopped };

// Polls `arrived` with each copy of the process's state until it returns true
// (Arrived), the error text is non-empty (Failed; `error` holds it), the step
// was counted without the answer (Failed with an empty `error`), or done
// exceeds total (Stopped). `watched`, when given, receives the process's
// record, for clearing what was delivered.
AnswerOutcome answerWait(const std::function<bool(const ExchangeState&)>& arrived,
                         std::string& error, std::shared_ptr<Exchange>* watched = nullptr);

}  // namespace bridge
