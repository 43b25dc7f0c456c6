// libFuzzer harness for the platform service's request decoder: frames cut out of a connection's bytes in any
// split, messages parsed from them and checked as requests, on arbitrary client bytes.
#include "RequestDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One payload on its own.
    std::optional<orsa::Request> single = orsa::RequestDecoder::Decode(data, size);
    if (single && single->operation == 0)
        std::abort();

    // The same bytes as a connection's stream, arriving in pieces whose sizes the first byte chooses.
    orsa::RequestDecoder decoder;
    std::size_t piece = size ? (data[0] % 7) + 1 : 1;
    for (std::size_t at = 0; at < size && !decoder.Failed(); at += piece) {
        std::size_t count = size - at < piece ? size - at : piece;
        decoder.Append(data + at, count);
        while (std::optional<orsa::Request> request = decoder.Next()) {
            if (request->operation == peers::orsawire::kExecute && !request->envelope.Valid())
                std::abort();
        }
    }
    return 0;
}
