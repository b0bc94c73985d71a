#pragma once
// The `--download` step of parents-cli (cli_download.cpp). Runs on the
// program's main thread after the sign-in; the downloads report on their
// own threads and are followed by polling, as the word screen does.
#include <string>

// `which` is a product code (through DataInterface::downloadSingleProductResource)
// or "all" (every book without a download date, as one sequence). Draws a
// progress bar per book, prints each book's folder and file count and its
// stored download date. Returns 0, or 1 after printing the service-error
// text of a failed download.
int downloadBooks(const std::string& which);
