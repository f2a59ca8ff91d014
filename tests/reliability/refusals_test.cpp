// The server's refusals, each provoked as a clerk meets it, through the real windows: the box says in
// Romanian what happened and what to do, names the refused value's column by its caption and the row
// by its key as the grid shows it, then gives the server's own words; nothing is stored, and a typed
// value stays in the grid. The rows run on the table's private server, which some of them stop or
// crash.
#include "refusals_world.h"

#include "app/u_fMenuEMCS.h"
#include "data/login_world.h"

#include <QLabel>

using namespace reliability;
using namespace refusals;
using excise_test::clickCell;
using excise_test::shownColumn;

namespace {

// Joined after the reason's full stop with its leading space; it ends in a semicolon, so the
// clerk's next step follows it in lower case, as in "... Nu s-a scris nimic; scurtati textul ...".
const QString notWritten = QStringLiteral(" Nu s-a scris nimic; ");
// The whole text a refused write on the read-only server must show: the reason, notWritten, the
// advice, then the server's line. The closing row below expects it twice.
const QString readOnlyTold =
    readOnlyServer + notWritten + "anuntati administratorul bazei de date.\nERROR: cannot execute SELECT in a read-only transaction.";

// Each row names the SQLSTATE first where the refusal has one, then what the clerk is to see, then
// the body. The body gets the table's private server, and only the 57P03 row uses it, to stop and
// restart it.
const Fault table[] = {
    {"25006 a write on a server that only reads", "it says the server only reads; nothing is written",
     [](PrivateServer &) {
         Company c;
         // refusedWrite adds FI-1 with ARC-0 before running readOnly, so the invoice is stored
         // before the role turns read-only. The typed ARC-9 is then refused, and the column must
         // still hold ARC-0.
         refusedWrite(c, Window::Invoices, {readOnly}, "nr_doc_ue_baza", "ARC-9", readOnlyTold);
     }},
    {"25006 the program closed after the refused write",
     "closing writes the row again and says the same in Romanian; the program stays open with the row in editing",
     [](PrivateServer &) {
         Company c;
         addInvoice(*c.db, "FI-1");
         // Run after the invoice is inserted, so the setup's own write is not refused.
         c.db->exec(readOnly);
         TfMenuEMCS menu;
         TfEmcsFacturiFurnizor w(c.dmCon, &menu);
         // The menu is linked to the connection module and to the invoices window, so closing the
         // menu reaches the row left in editing.
         menu.setLinks({&c.dmCon, nullptr, nullptr, &w, nullptr});
         menu.show();
         w.show();
         search(w);
         typeIntoCell(w.cxGrid1, 0, "nr_doc_ue_baza", "ARC-9");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         // Closing tries the write again, meets the same refusal and is refused, so the menu stays
         // open.
         EXPECT_FALSE(menu.close());
         EXPECT_TRUE(menu.isVisible());
         // One text from the Post and one from the close, both alike.
         EXPECT_EQ(c.errors, QStringList({readOnlyTold, readOnlyTold}));
         EXPECT_EQ(w.dsDocFactF.state(), Query::State::Edit);
         EXPECT_EQ(shown(w.cxGrid1, 0, "nr_doc_ue_baza"), "ARC-9");
         // ARC-0 is what addInvoice stored, so neither write reached the table.
         EXPECT_EQ(c.db->scalar("select nr_doc_ue_baza from doc"), "ARC-0");
     }},
    {"25006 a declaration on a server that only reads", "it says the server only reads; no file is asked for",
     [](PrivateServer &) {
         Company c;
         // The declaration is set up before readOnly, so its own inserts are stored. Only the
         // INSERT that generate makes is refused.
         DeclarationAtHand declaration(*c.db, c.dmCon);
         c.db->exec(readOnly);
         declaration.generate();
         // Here no notWritten is spliced in, so the advice starts with a capital letter.
         expectTold(c.errors, readOnlyServer + " Anuntati administratorul bazei de date.\n"
                                               "ERROR: cannot execute INSERT in a read-only transaction.");
         // No save dialog opened, so no file was asked for.
         EXPECT_EQ(declaration.dialogs, 0);
     }},
    {"22P05 a comma-below s typed into nrDocUE of a WIN1250 database",
     "it names the character, nrDocUE and the invoice; nothing is written", [](PrivateServer &) {
         Company c("WIN1250");
         // U+0219 has no place in WIN1250, so the server refuses the write. %1 becomes the
         // invoice's key as the grid shows its date, type and number.
         refusedWrite(c, Window::Invoices, {}, "nr_doc_ue_baza", QString::fromUtf8("Doc ș1"),
                      QString::fromUtf8("Caracterul \"ș\" (U+0219) din coloana nrDocUE a randului \"%1\" nu exista in "
                                        "codificarea WIN1250 a bazei de date.")
                          + notWritten
                          + "inlocuiti caracterul (de exemplu cu litera fara diacritice) si salvati din nou.\n"
                            "ERROR: character with byte sequence 0xc8 0x99 in encoding \"UTF8\" has no equivalent in "
                            "encoding \"WIN1250\"");
     }},
    {"22021 a declaration over a Latin-1 name in a SQL_ASCII database",
     "it names the bytes and sends the clerk to the database's keepers; no file is asked for", [](PrivateServer &) {
         Company c("SQL_ASCII");
         DeclarationAtHand declaration(*c.db, c.dmCon);
         // In SQL_ASCII the server stores the lone byte 0xe2 as given. Read back as UTF8, it
         // swallows the next two bytes, the space and "0" of " 0.75L", hence "0xe2 0x20 0x30" in
         // the box.
         addDeclaredLine(*c.db, "E'Vin \\xe2 0.75L'");
         declaration.generate();
         expectTold(c.errors, "Un text din baza de date contine octeti (0xe2 0x20 0x30) care nu formeaza un caracter in "
                              "codificarea UTF8. Anuntati administratorul bazei de date: textul trebuie corectat acolo.\n"
                              "ERROR: invalid byte sequence for encoding \"UTF8\": 0xe2 0x20 0x30.");
         EXPECT_EQ(declaration.dialogs, 0);
     }},
    {"22P05 a declaration over a name with a byte WIN1250 leaves undefined",
     "it names the byte and sends the clerk to the database's keepers; no file is asked for", [](PrivateServer &) {
         Company c("WIN1250");
         DeclarationAtHand declaration(*c.db, c.dmCon);
         // A byte WIN1250 leaves undefined, so converting the name to UTF8 for the program fails
         // on the server's side.
         addDeclaredLine(*c.db, "E'Vin \\x98 alb'");
         declaration.generate();
         expectTold(c.errors, "Un text din baza de date are caracterul cu octetii 0x98 din codificarea WIN1250, fara "
                              "echivalent in UTF8. Anuntati administratorul bazei de date: textul trebuie corectat "
                              "acolo.\nERROR: character with byte sequence 0x98 in encoding \"WIN1250\" has no "
                              "equivalent in encoding \"UTF8\"");
         EXPECT_EQ(declaration.dialogs, 0);
     }},
    {"22001 a reference longer than the column", "it names the limit and nrDocUE; nothing is written",
     [](PrivateServer &) {
         Company c;
         // The column is narrowed to varchar(10) after ARC-0 is stored. The 15 characters of
         // ARC-2023-000123 exceed it, and the box quotes the limit of 10.
         refusedWrite(c, Window::Invoices, {"alter table doc alter column nr_doc_ue_baza type varchar(10)"},
                      "nr_doc_ue_baza", "ARC-2023-000123",
                      "Textul din coloana nrDocUE a randului \"%1\" este mai lung decat primeste baza de date (cel mult "
                      "10 caractere)."
                          + notWritten
                          + "scurtati textul si salvati din nou.\nERROR: value too long for type character varying(10)");
     }},
    {"22003 a strength too large for numeric(5,2)", "it names the range and the column; nothing is written",
     [](PrivateServer &) {
         Company c;
         // numeric(5,2) leaves 5 - 2 = 3 digits before the point, so absolute values must stay
         // under 1000. The stored 5 and 12.5 fit, while 1234 overflows.
         refusedWrite(c, Window::Articles, {"alter table articol alter column grad_alcoolic type numeric(5,2)"},
                      "grad_alcoolic", "1234",
                      "Numarul din coloana grad_alcoolic a randului \"%1\" iese din limitele bazei de date (in valoare "
                      "absoluta sub 1000)."
                          + notWritten
                          + "corectati numarul si salvati din nou.\nERROR: numeric field overflow\nDETAIL: A field with "
                            "precision 5, scale 2 must round to an absolute value less than 10^3.");
     }},
    {"23502 a required authorisation cleared", "it names nrAutorizatieEu; nothing is written", [](PrivateServer &) {
         Company c;
         // The stored RO0012345DI01 satisfies the new constraint. Typing "" clears the cell, and
         // the server receives null. The DETAIL lists the whole row, so only its start is
         // compared.
         refusedWrite(c, Window::Invoices, {"alter table doc alter column emcs_eu_cod_acciza_depozit set not null"},
                      "emcs_eu_cod_acciza_depozit", "",
                      "Coloana nrAutorizatieEu a randului \"%1\" nu poate ramane goala in baza de date." + notWritten
                          + "completati valoarea si salvati din nou.\nERROR: null value in column "
                            "\"emcs_eu_cod_acciza_depozit\" of relation \"doc\" violates not-null constraint\n"
                            "DETAIL: Failing row contains (...");
     }},
    {"23505 a reference another invoice has", "it names nrDocUE and the invoice; nothing is written",
     [](PrivateServer &) {
         Company c;
         // The index is built while only ARC-0 exists, then FI-2 takes ARC-2. Typing ARC-2 on FI-1
         // then collides with FI-2.
         refusedWrite(c, Window::Invoices,
                      {"create unique index doc_nr_doc_ue_baza_unic on doc (nr_doc_ue_baza)",
                       "insert into doc (data_doc, tip_doc, nr_doc, partener, nr_doc_ue_baza) "
                       "values (current_date - 2, 'FactFI', 'FI-2', 'Beta', 'ARC-2')"},
                      "nr_doc_ue_baza", "ARC-2",
                      "Valoarea din coloana nrDocUE a randului \"%1\" exista deja la alta inregistrare, iar baza de "
                      "date nu primeste dubluri."
                          + notWritten
                          + "alegeti alta valoare si salvati din nou.\nERROR: duplicate key value violates unique "
                            "constraint \"doc_nr_doc_ue_baza_unic\"\nDETAIL: Key (nr_doc_ue_baza)=(ARC-2) already "
                            "exists.");
     }},
    {"23503 an authorisation the company does not have", "it names nrAutorizatieEu; nothing is written",
     [](PrivateServer &) {
         Company c;
         // addInvoice already put RO0012345DI01 in emcs_autorizatie, so the existing row meets the
         // new foreign key. RO0099999DI99 is not there.
         refusedWrite(c, Window::Invoices,
                      {"alter table doc add constraint doc_autorizatie_fk foreign key (emcs_eu_cod_acciza_depozit) "
                       "references emcs_autorizatie (nr_autorizatie)"},
                      "emcs_eu_cod_acciza_depozit", "RO0099999DI99",
                      "Valoarea din coloana nrAutorizatieEu a randului \"%1\" nu se gaseste in lista la care trimite in "
                      "baza de date."
                          + notWritten
                          + "alegeti o valoare care exista si salvati din nou.\nERROR: insert or update on table \"doc\" "
                            "violates foreign key constraint \"doc_autorizatie_fk\"\nDETAIL: Key "
                            "(emcs_eu_cod_acciza_depozit)=(RO0099999DI99) is not present in table \"emcs_autorizatie\".");
     }},
    {"23503 an article an invoice line refers to, deleted", "it names the article; the article stays",
     [](PrivateServer &) {
         Company c;
         addArticles(*c.db);
         addInvoice(*c.db, "FI-1");
         // Points the invoice line at the first article before the key is added, so the key is met
         // by the row and then protects "Bere 0.5L".
         c.db->exec("update doc_poz set articol = 'Bere 0.5L'");
         c.db->exec("alter table doc_poz add constraint doc_poz_articol_fk foreign key (articol) references articol");
         TfEmcsArticole w(c.dmCon, nullptr);
         w.show();
         // Answers yes to the delete's question, so the Delete reaches the server.
         w.cxGrid1->confirmer = [](const QString &) { return true; };
         // Selects row 0, the "Bere 0.5L" the grid shows first, as the row to delete.
         clickCell(w.cxGrid1, 0, "um");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Delete);
         expectTold(c.errors, "Inregistrarea \"Bere 0.5L\" este folosita de alte documente din baza de date. Inregistrarea "
                              "nu a fost stearsa; schimbati intai documentele care o folosesc.\nERROR: update or delete "
                              "on table \"articol\" violates foreign key constraint \"doc_poz_articol_fk\" on table "
                              "\"doc_poz\"\nDETAIL: Key (articol)=(Bere 0.5L) is still referenced from table \"doc_poz\".");
         // The grid still shows both articles, and the table still counts two.
         EXPECT_EQ(shownColumn(w.cxGrid1, "articol"), QStringList({"Bere 0.5L", "Vin 0.75L"}));
         EXPECT_EQ(c.db->scalar("select count(*) from articol"), "2");
     }},
    {"23514 a strength the ERP's check refuses", "it names the column; nothing is written", [](PrivateServer &) {
         Company c;
         // The stored strengths 5 and 12.5 pass the check, while 150 does not.
         refusedWrite(c, Window::Articles,
                      {"alter table articol add constraint grad_alcoolic_procent check (grad_alcoolic between 0 and 100)"},
                      "grad_alcoolic", "150",
                      "Valoarea din coloana grad_alcoolic a randului \"%1\" nu respecta o regula a bazei de date."
                          + notWritten
                          + "corectati valoarea si salvati din nou.\nERROR: new row for relation \"articol\" violates "
                            "check constraint \"grad_alcoolic_procent\"\nDETAIL: Failing row contains (...");
     }},
    {"42501 a write the role may no longer make", "it sends the clerk for the right; nothing is written",
     [](PrivateServer &) {
         Company c;
         // Revoked before the window opens. Reading still works, so the window loads FI-1, and
         // only the UPDATE is refused.
         refusedWrite(c, Window::Invoices, {"revoke update on doc from current_user"}, "nr_doc_ue_baza", "ARC-9",
                      "Utilizatorul cu care programul se conecteaza la baza de date nu are dreptul la aceasta operatie."
                          + notWritten
                          + "cereti administratorului bazei de date dreptul necesar.\nERROR: permission denied for "
                            "table doc.");
     }},
    {"42501 the article list the role may no longer read", "it sends the clerk for the right; the list is empty",
     [](PrivateServer &) {
         Company c;
         addArticles(*c.db);
         // Now the window's first read is refused, so the refusal comes at opening, with no click
         // needed.
         c.db->exec("revoke select on articol from current_user");
         TfEmcsArticole w(c.dmCon, nullptr);
         w.show();
         expectTold(c.errors, "Utilizatorul cu care programul se conecteaza la baza de date nu are dreptul la aceasta "
                              "operatie. Cereti administratorului bazei de date dreptul necesar.\nERROR: permission "
                              "denied for table articol.");
         // The refused read leaves the grid with no rows rather than stale ones.
         EXPECT_EQ(w.cxGrid1->model()->rowCount(), 0);
     }},
    {"40P01 a write that locks with another user's in a cycle", "it says to try again; nothing is written",
     [](PrivateServer &) {
         Company c;
         addInvoice(*c.db, "FI-1");
         // The ERP counts each day's changes of invoices in a row of its own.
         c.db->exec("create table jurnal_modificari (zi date primary key, n integer not null default 0);"
                    "insert into jurnal_modificari values (current_date, 0);"
                    "create function numara_modificarea() returns trigger language plpgsql as $$ begin "
                    "update jurnal_modificari set n = n + 1 where zi = current_date; return new; end $$;"
                    "create trigger numara_modificarea before update on doc for each row "
                    "execute function numara_modificarea()");
         // The trigger makes every update of doc also update today's row of jurnal_modificari.
         TfEmcsFacturiFurnizor w(c.dmCon, nullptr);
         w.show();
         search(w);
         // The other user locks the journal row first. The program's Post then locks FI-1 and,
         // through the trigger, waits for the journal row. The holder sees that wait and updates
         // FI-1, which waits for the program, closing the cycle.
         const auto other = beside(*c.db, holder("update jurnal_modificari set n = n + 1",
                                                 "update doc set partener = 'Beta' where nr_doc = 'FI-1'"));
         // Without this wait the Post could take the journal row before the other user, and no
         // cycle would form.
         waitForAnotherTransaction(*c.db);
         typeIntoCell(w.cxGrid1, 0, "nr_doc_ue_baza", "ARC-9");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         // The holder's deadlock_timeout of a minute leaves the detection to the program's
         // session, so the program's transaction is the one aborted. The holder then gets FI-1 and
         // commits.
         EXPECT_TRUE(other->waitForFinished(60'000));
         expectTold(c.errors, "Baza de date a oprit operatia: se bloca reciproc cu operatia altui utilizator."
                                  + notWritten + "incercati din nou.\nERROR: deadlock detected\nDETAIL: Process ...");
         EXPECT_EQ(w.dsDocFactF.state(), Query::State::Edit);
         EXPECT_EQ(shown(w.cxGrid1, 0, "nr_doc_ue_baza"), "ARC-9");
         // The holder's partener Beta is stored, and the program's ARC-9 is not.
         EXPECT_EQ(c.db->scalar("select nr_doc_ue_baza || ' ' || partener from doc"), "ARC-0 Beta");
     }},
    {"40001 a write after another user's change under repeatable read", "it says to try again; nothing is written",
     [](PrivateServer &) {
         Company c;
         addInvoice(*c.db, "FI-1");
         // Sessions opened after this start in repeatable read, and the program's session is among
         // them.
         c.db->exec("do $$ begin execute format('alter database %I set default_transaction_isolation = "
                    "''repeatable read''', current_database()); end $$");
         TfEmcsFacturiFurnizor w(c.dmCon, nullptr);
         w.show();
         search(w);
         // With no second statement, the holder updates FI-1, waits until the program's update
         // waits on its lock, then commits.
         const auto other = beside(*c.db, holder("update doc set partener = 'Beta' where nr_doc = 'FI-1'", {}));
         waitForAnotherTransaction(*c.db);
         typeIntoCell(w.cxGrid1, 0, "nr_doc_ue_baza", "ARC-9");
         clickNavigator(w.cxGrid1, GridNavigator::Button::Post);
         // The program's update of FI-1 waited on the holder's lock. Once the holder commits, the
         // row it would update was changed after its snapshot, and it is refused with 40001.
         EXPECT_TRUE(other->waitForFinished(60'000));
         expectTold(c.errors, "Baza de date a oprit operatia: alt utilizator a modificat aceleasi date in acelasi timp."
                                  + notWritten
                                  + "incercati din nou.\nERROR: could not serialize access due to concurrent update.");
         EXPECT_EQ(w.dsDocFactF.state(), Query::State::Edit);
         EXPECT_EQ(shown(w.cxGrid1, 0, "nr_doc_ue_baza"), "ARC-9");
         EXPECT_EQ(c.db->scalar("select nr_doc_ue_baza || ' ' || partener from doc"), "ARC-0 Beta");
     }},
    {"57P01 the administrator ends the session while the declaration is computed",
     "it says the server closed the session; no file is asked for", [](PrivateServer &) {
         Company c;
         // The script tries every 0.1 s, 300 times, about the half minute the slow declaration
         // runs. It ends the session running o_emcs_xml_anexa19 but not its own, and stops once
         // one was ended.
         declarationMeets(c,
                          "for i in $(seq 300); do "
                          "  n=$(\"$0\" psql \"$1\" \"$2\" -tAc \"select count(pg_terminate_backend(pid)) from "
                          "pg_stat_activity where query like '%o_emcs_xml_anexa19(%' and state = 'active' and pid <> "
                          "pg_backend_pid()\"); "
                          "  [ \"$n\" != 0 ] && break; sleep 0.1; "
                          "done",
                          "Serverul bazei de date a inchis legatura: se opreste, sau administratorul a inchis sesiunea. "
                          "Incercati din nou peste cateva momente.\nFATAL: terminating connection due to administrator "
                          "command.");
     }},
    {"57P02 another server process crashes while the declaration is computed",
     "it says the server restarts after a crash; no file is asked for", [](PrivateServer &) {
         Company c;
         // A background sleeper session is started. Once both it and the declaration run, the
         // sleeper is killed with signal 9. Killing any server process makes the server end every
         // session, the program's too, and restart.
         declarationMeets(c,
                          "\"$0\" admin \"$1\" \"$2\" -c 'select pg_sleep(120) /* sleeper */' >/dev/null 2>&1 & "
                          "for i in $(seq 300); do "
                          "  pid=$(\"$0\" admin \"$1\" \"$2\" -tAc \"select s.pid from pg_stat_activity s where s.query "
                          "like '%/* sleeper */%' and s.pid <> pg_backend_pid() and exists (select from "
                          "pg_stat_activity k where k.query like '%o_emcs_xml_anexa19(%' and k.state = 'active' and "
                          "k.pid <> pg_backend_pid())\"); "
                          "  [ -n \"$pid\" ] && break; sleep 0.1; "
                          "done; kill -9 \"$pid\"",
                          "Serverul bazei de date reporneste dupa o cadere. Incercati din nou peste cateva momente.\n"
                          "WARNING: terminating connection because of crash of another server process\nDETAIL: The "
                          "postmaster has commanded this server process to roll back the current transaction and exit, "
                          "because another server process exited abnormally and possibly corrupted shared memory.\n"
                          "HINT: In a moment you should be able to reconnect to the database and repeat your command.");
         // The server restarts by itself; waiting here lets the rows after this one find it
         // answering again.
         waitUntilAnswering(*c.db);
     }},
    {"57P03 Cauta while the server shuts down", "it says the server takes no connections; the list keeps its rows",
     [](PrivateServer &server) {
         Company c;
         addInvoice(*c.db, "FI-1");
         TfEmcsFacturiFurnizor w(c.dmCon, nullptr);
         w.show();
         search(w);
         // The test's own session keeps the server from stopping.
         c.db->exec("select 1");
         // Drains the server; the comment above tells why it keeps running meanwhile.
         server.drain();
         search(w);
         // libpq tries with TLS, then without, and says so once for each: the line is told once.
         expectTold(c.errors, QStringLiteral("Serverul bazei de date porneste sau se opreste si nu primeste acum "
                                             "conexiuni. Incercati din nou peste cateva momente.\nconnection to server "
                                             "at \"127.0.0.1\", port %1 failed: FATAL:  the database system is "
                                             "shutting down.")
                                  .arg(c.db->server().port));
         // The refused Cauta keeps the FI-1 that the first Cauta loaded.
         EXPECT_EQ(shownColumn(w.cxGrid1, "nr_doc"), QStringList{"FI-1"});
         // Stops and starts the server again, and reconnects the test's own session, so the rows
         // after this one find it running.
         server.halt();
         server.resume();
         reconnectAfterRestart(*c.db);
     }},
    {"53300 Cauta when the database's connections are all taken", "it says so; the list keeps its rows",
     [](PrivateServer &) {
         Company c;
         addInvoice(*c.db, "FI-1");
         TfEmcsFacturiFurnizor w(c.dmCon, nullptr);
         w.show();
         search(w);
         // The test's own session takes the one connection left.
         c.db->exec("do $$ begin execute format('alter database %I connection limit 1', current_database()); end $$");
         // The program's new connection finds none left and is refused with 53300.
         search(w);
         expectTold(c.errors, QStringLiteral("Serverul bazei de date are prea multe conexiuni deschise. Incercati din nou "
                                             "peste cateva momente; daca se repeta, anuntati administratorul bazei de "
                                             "date.\nconnection to server at \"127.0.0.1\", port %1 failed: FATAL:  too "
                                             "many connections for database \"%2\"")
                                  .arg(c.db->server().port)
                                  .arg(c.db->name()));
         // The rows from the first Cauta stay in the grid.
         EXPECT_EQ(shownColumn(w.cxGrid1, "nr_doc"), QStringList{"FI-1"});
     }},
    {"28P01 the company server refuses the program's password at login",
     "it sends the clerk to the administrator, libpq's line once; the dialog stays", [](PrivateServer &) {
         login_test::World world;
         TdmCon::Settings settings = login_test::Session::settingsFor(world);
         // Only the password the program uses for the company server is changed. The user's own
         // login stays right, so the refusal comes from the company server.
         settings.companyPassword = QStringLiteral("not the server's");
         login_test::Session s(world, settings);
         // A result of 0 and an empty glDataBase mean no company database was taken on.
         EXPECT_EQ(s.login("Firma", "ion", "secret"), 0);
         expectTold(world.errors, QStringLiteral("Serverul bazei de date a refuzat parola cu care se conecteaza "
                                                 "programul. Anuntati administratorul: parola din program nu mai este "
                                                 "cea a serverului.\nconnection to server at \"127.0.0.1\", port %1 "
                                                 "failed: FATAL:  password authentication failed for user \"%2\"")
                                      .arg(world.erp.server().port)
                                      .arg(world.erp.server().user));
         EXPECT_EQ(s.dmCon.glDataBase, "");
     }},
    {"a pooler in front of the company server refuses a startup parameter",
     "it names the pooler and gives its words; the dialog stays", [](PrivateServer &) {
         login_test::World world;
         RefusingPooler pooler;
         // The company's directory entry points at the pooler's port, so the login's connection
         // meets the pooler instead of the server.
         world.directory.exec(QStringLiteral("update m_firma set port = %1").arg(pooler.port()));
         login_test::Session s(world);
         // The pooler refuses application_name, and the login ends with 0 as for a wrong password.
         EXPECT_EQ(s.login("Firma", "ion", "secret"), 0);
         expectTold(world.errors, QStringLiteral("Intermediarul de conexiuni (pooler) din fata bazei de date a refuzat un "
                                                 "parametru al conexiunii. Anuntati administratorul bazei de date.\n"
                                                 "connection to server at \"127.0.0.1\", port %1 failed: FATAL:  "
                                                 "unsupported startup parameter: application_name.")
                                      .arg(pooler.port()));
         EXPECT_EQ(s.dmCon.glDataBase, "");
     }},
};

} // namespace

// The parameterised fixture that each row of table runs under.
class RefusalTest : public FaultTable {};

// Each row is run the same way, and its body makes its own checks.
TEST_P(RefusalTest, IsToldInTheClerksWordsAndNothingIsStored) { runRow(); }

// One test per row of table; faultCaseName gives each case its name.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, ::testing::ValuesIn(table), faultCaseName);
