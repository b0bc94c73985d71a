package parents.jvm;

/** A screen's own class for the users of a visit report: the library reads it by field name. */
public class UserInfo {
    public String p_name;
    public int customer_no;
    public int user_no;

    public UserInfo(String name, int customer, int user) {
        p_name = name;
        customer_no = customer;
        user_no = user;
    }
}
