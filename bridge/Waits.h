#pragma once
// The waits with which an entry point that started a server exchange blocks
// until the facade's process state says the exchange has finished, calling
// the screen back with progress, results and errors on the calling thread.
//
// Each wake-up is one poll of its form. Between polls the thread sleeps until
// the facade signals a change of its state (each sleep at most 100 ms), so a
// wait uses almost no processor time while a request is in flight. Every wait
// also ends when the facade's error text is non-empty. A screen callback that
// throws ends the wait at once (JavaPending). Must not be called on the
// thread that delivers completions.
#include <jni.h>

#include <functional>
#include <string>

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

// Polls `arrived` until it returns true (Arrived), the error text is non-empty
// (Failed; `error` holds it), the step was counted without the answer
// (Failed with an empty `error`), or stepDone exceeds stepTotal (Stopped).
AnswerOutcome answerWait(const std::function<bool()>& arrived, std::string& error);

}  // namespace bridge
