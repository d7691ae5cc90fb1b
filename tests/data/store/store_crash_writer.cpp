// Commits the crash workload's transactions to the database in the folder
// given as the only argument, from the one after the stored session onwards,
// printing each transaction's number once it is committed, until killed.

#include <cstdio>

#include <QCoreApplication>
#include <QCoroTask>

#include "crash_workload.h"
#include "data/store/local_database.h"

namespace {

QCoro::Task<int> run(const QString &directory)
{
    using namespace nivora;
    try {
        auto database = LocalDatabase::open(directory);
        const std::optional<Json> session = database->get("meta", RecordKey("session"));
        int n = session ? session->at("n").get<int>() : 0;
        std::printf("start %d\n", n);
        std::fflush(stdout);
        while (true) {
            ++n;
            co_await database->transaction([n](DatabaseTransaction &transaction) {
                for (const test::WorkloadChange &change : test::workloadTransaction(n)) {
                    if (change.value)
                        transaction.put(change.store, RecordKey(change.key), *change.value);
                    else
                        transaction.remove(change.store, RecordKey(change.key));
                }
            });
            std::printf("%d\n", n);
            std::fflush(stdout);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "store_crash_writer: %s\n", error.what());
        co_return 2;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_crash_writer <folder>\n");
        return 1;
    }
    return QCoro::waitFor(run(QString::fromLocal8Bit(argv[1])));
}
