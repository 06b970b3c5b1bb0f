// tobrel-ocr: the program's text recognition helper. It loads tesseract with the languages named by its one
// argument ("chi_sim+eng"), then reads pages on standard input and writes their lines on standard output
// (Inspect/TextRecognitionProtocol.h), one page at a time, and ends when its input closes. The program kills it to
// cancel a page: tesseract's own cancel hook is asked only between words, seconds apart on a large page.
#include "Inspect/TextRecognitionProtocol.h"
#include "Platform/HelperStream.h"
#include "Platform/LeakCheck.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {

using namespace TextRecognitionProtocol;

// libtesseract runs parts of its work in OpenMP teams whose size it fixes itself, so omp_set_num_threads() does
// not reach them. On a busy machine their spinning threads turned a 0.1 s recognition into 20 to 80 s. No active
// parallel level makes every team one thread.
void limitOpenMPToOneThread()
{
    using SetLevels = void (*)(int);
    if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        set(0);
}

bool answer(Status status, const std::string &text = {})
{
    RecognitionAnswer header;
    header.status = status;
    header.textLength = std::uint32_t(text.size());
    return HelperStream::writeFully(STDOUT_FILENO, &header, sizeof header)
        && (text.empty() || HelperStream::writeFully(STDOUT_FILENO, text.data(), text.size()));
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    limitOpenMPToOneThread();
    const std::string languages = argc > 1 ? argv[1] : "eng";
    std::unique_ptr<tesseract::TessBaseAPI> api;
    for (;;) {
        // Before each page, so after the last one: the program kills this helper to cancel a page and when it ends,
        // and the runtime's own check at exit is then never reached.
        LeakCheck::now();
        RecognitionRequest request;
        if (!HelperStream::readFully(STDIN_FILENO, &request, sizeof request))
            return 0;
        // Out of step with the program: nothing that follows can be trusted to start a request.
        if (request.magic != requestMagic || request.width < 1 || request.height < 1
            || std::int64_t(request.width) * request.height > maxPixels) {
            answer(badRequest);
            return 1;
        }
        std::vector<unsigned char> pixels(size_t(request.width) * size_t(request.height) * 3);
        if (!HelperStream::readFully(STDIN_FILENO, pixels.data(), pixels.size()))
            return 0;
        if (!api) {
            auto made = std::make_unique<tesseract::TessBaseAPI>();
            // A null data path lets tesseract honour TESSDATA_PREFIX, else its installed data.
            if (made->Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
                if (!answer(noData))
                    return 0;
                continue;
            }
            made->SetPageSegMode(tesseract::PSM_AUTO);
            made->SetVariable("preserve_interword_spaces", "1");
            api = std::move(made);
        }
        api->SetImage(pixels.data(), request.width, request.height, 3, request.width * 3);
        if (api->Recognize(nullptr) != 0) {
            api->Clear();
            if (!answer(failed))
                return 0;
            continue;
        }
        std::string text;
        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        if (it) {
            do {
                std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!line)
                    continue;
                std::string kept(line.get());
                while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r'))
                    kept.pop_back();
                text += kept;
                text += '\n';
            } while (it->Next(tesseract::RIL_TEXTLINE) && text.size() < maxTextLength);
        }
        api->Clear();
        if (text.size() > maxTextLength)
            text.resize(maxTextLength);
        if (!answer(ok, text))
            return 0;
    }
}
