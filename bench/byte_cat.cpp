// cat with one write per byte and nothing else: the floor the door's page
// time stands on, since every byte to the caller is one write by design.
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: byte_cat FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    char chunk[16384];
    ssize_t count;
    while ((count = read(fd, chunk, sizeof chunk)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (write(STDOUT_FILENO, &chunk[i], 1) != 1)
                return 1;
        }
    }
    close(fd);
    return 0;
}
