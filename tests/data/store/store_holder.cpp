// Opens the database in the folder given as the only argument for writing,
// prints "open <pid>" and holds it until its standard input ends. A failure
// to open is printed on standard error, with exit code 2.

#include <cstdio>

#include <QCoreApplication>

#include "data/store/local_database.h"

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_holder <folder>\n");
        return 1;
    }
    try {
        auto database = nivora::LocalDatabase::open(QString::fromLocal8Bit(argv[1]));
        std::printf("open %lld\n", static_cast<long long>(QCoreApplication::applicationPid()));
        std::fflush(stdout);
        char line[64];
        while (std::fgets(line, sizeof line, stdin)) {
        }
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}
