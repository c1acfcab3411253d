// CPF and CNPJ check digits: validity and completion of the leading digits.
#include "domain/CheckDigits.h"

#include <QTest>

using namespace zul::domain;

// Runs each row of one table through both validators, so an inscription must be accepted by its
// own kind and refused by the other. Valid rows are then cut before their two check digits and
// completed again, which ties the completion functions to the validators.
class tst_CheckDigits : public QObject {
    Q_OBJECT
private slots:
    void checkDigits_data();
    void checkDigits();
};

void tst_CheckDigits::checkDigits_data() {
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("cpf");
    QTest::addColumn<bool>("cnpj");
    QTest::newRow("valid cpf") << "52998224725" << true << false;
    // The weighted sum for 100000001 is 10 + 2 = 12, remainder 1 by 11; 11 - 1 gives 10, written
    // as digit 0.
    QTest::newRow("valid cpf, first check digit 0") << "10000000108" << true << false;
    QTest::newRow("cpf, second digit wrong") << "52998224724" << false << false;
    QTest::newRow("cpf, first digit wrong") << "52998224735" << false << false;
    // Repeated ones satisfy the modulus 11 arithmetic, so they need a refusal of their own.
    QTest::newRow("cpf, repeated digits") << "11111111111" << false << false;
    QTest::newRow("valid cnpj") << "11222333000181" << false << true;
    QTest::newRow("cnpj, last digit wrong") << "11222333000182" << false << false;
    QTest::newRow("cnpj, zeros") << "00000000000000" << false << false;
    QTest::newRow("cnpj with a letter") << "1122233300018a" << false << false;
    // With its punctuation this has 14 characters, the length of a CNPJ.
    QTest::newRow("formatted cpf") << "529.982.247-25" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void tst_CheckDigits::checkDigits() {
    QFETCH(QString, digits);
    QFETCH(bool, cpf);
    QFETCH(bool, cnpj);
    QCOMPARE(CpfValido(digits), cpf);
    QCOMPARE(CnpjValido(digits), cnpj);
    // Completing the leading digits gives back exactly the valid inscriptions.
    if (cpf) QCOMPARE(CompletaCpf(digits.left(9)), digits);
    if (cnpj) QCOMPARE(CompletaCnpj(digits.left(12)), digits);
}

QTEST_APPLESS_MAIN(tst_CheckDigits)
#include "tst_checkdigits.moc"
