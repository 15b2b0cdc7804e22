#include <QTest>

class Test_singleinstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(Test_singleinstance)
#include "tst_singleinstance.moc"
