#include <unistd.h>

#include "driver/process_setup.h"
#include "driver/run.h"
#include "files/descriptor_io.h"

int main(int argc, char* argv[]) {
    obsgrid::prepareProcess();
    // Unbuffered, so that messages on the two keep their order.
    obsgrid::DescriptorWriter out(STDOUT_FILENO);
    obsgrid::DescriptorWriter err(STDERR_FILENO);
    return obsgrid::run(argc, argv, out, err);
}
